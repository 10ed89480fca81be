/*
 * Sends each log line first to standard error, if enabled and severe enough, and then to the
 * registered callbacks on the calling thread. The settings are atomics read per line, the callback
 * list has its own mutex, and a second mutex covers only the output. Adding or removing a callback
 * builds a new list and swaps it in, so a line being delivered goes on with the list it took.
 */
#include "engine/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <nlohmann/json.hpp>
#include <vector>

namespace engine {

std::string_view LogTypeName(LogType type) {
    switch (type) {
    case LogType::Log:
        return "Log";
    case LogType::Warning:
        return "Warning";
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Exception:
        return "Exception";
    }
    // Reached only by a value outside the enumerators.
    return "Log";
}

namespace log {
namespace {

struct Registered {
    int id;
    std::shared_ptr<LogCallback> callback;
};

/// Replaced whole on every change, never modified: a line takes the list with one reference count
/// instead of copying it, and a callback that unregisters itself does not touch the list it runs in.
using CallbackList = std::vector<Registered>;

struct State {
    std::mutex mutex;
    std::shared_ptr<const CallbackList> callbacks = std::make_shared<const CallbackList>();
    int nextId = 1;
    std::atomic<LogFormat> format{LogFormat::Text};
    std::atomic<bool> stderrEnabled{true};
    std::atomic<int> stderrMinimum{0};
    std::mutex outputMutex;
};

State& GetState() {
    static State state;
    return state;
}

// With the minimum set to Warning the stored rank is 1: Log (0) stays off standard error, while
// Warning (1) and Exception (2) pass.
int Rank(LogType type) {
    return type == LogType::Log ? 0 : type == LogType::Warning ? 1 : 2;
}

void WriteStderr(LogType type, std::string_view message, std::string_view stackTrace) {
    State& s = GetState();
    std::string line;
    if (s.format.load() == LogFormat::Json) {
        nlohmann::json j;
        j["level"] = LogTypeName(type);
        j["source"] = std::string(SourceOf(message));
        j["message"] = std::string(message);
        if (!stackTrace.empty())
            j["stack"] = std::string(stackTrace);
        j["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        // The replace handler substitutes invalid UTF-8 in a message; the default one would throw
        // out of the logging call.
        line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        if (type != LogType::Log) {
            line.append("[").append(LogTypeName(type)).append("] ");
        }
        line.append(message);
        if (!stackTrace.empty()) {
            line.append("\n").append(stackTrace);
        }
    }
    line.push_back('\n');
    // The line is complete, newline included, before the lock is taken, so lines from several
    // threads do not mix and the lock covers just the write.
    std::lock_guard lock(s.outputMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void Write(LogType type, std::string_view message, std::string_view stackTrace) {
    State& s = GetState();
    if (s.stderrEnabled.load() && Rank(type) >= s.stderrMinimum.load()) {
        WriteStderr(type, message, stackTrace);
    }
    // Callbacks run outside the lock so that one may log or unregister without deadlock. Lines come
    // per received packet on network threads, so taking the list allocates nothing.
    std::shared_ptr<const CallbackList> callbacks;
    {
        std::lock_guard lock(s.mutex);
        // The copied pointer keeps this list and its callbacks alive during the loop, so a
        // callback removed meanwhile may still get this line.
        callbacks = s.callbacks;
    }
    for (const Registered& r : *callbacks) {
        (*r.callback)(message, stackTrace, type);
    }
}

int AddCallback(LogCallback callback) {
    State& s = GetState();
    auto entry = std::make_shared<LogCallback>(std::move(callback));
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    // Copies the entries but not the callables, which old and new list share through their
    // pointers.
    auto next = std::make_shared<CallbackList>(*s.callbacks);
    next->push_back({id, std::move(entry)});
    s.callbacks = std::move(next);
    return id;
}

void RemoveCallback(int id) {
    State& s = GetState();
    std::shared_ptr<const CallbackList> previous; // released after the lock: it may hold the last callback
    std::lock_guard lock(s.mutex);
    auto next = std::make_shared<CallbackList>(*s.callbacks);
    // An unknown id erases nothing and leaves an equal list in place.
    std::erase_if(*next, [id](const Registered& r) { return r.id == id; });
    previous = std::exchange(s.callbacks, std::move(next));
}

void SetFormat(LogFormat format) {
    GetState().format.store(format);
}

LogFormat Format() {
    return GetState().format.load();
}

void SetStderrMinimum(LogType level) {
    GetState().stderrMinimum.store(Rank(level));
}

std::string_view SourceOf(std::string_view message) {
    constexpr std::string_view kDefault = "host";
    std::size_t colon = message.find(": ");
    // For "Net.Http: timeout" the colon is at 8 and the result is "Net.Http"; "Cannot open: x"
    // fails the character check at its space and gives the default. The result otherwise points
    // into the message and lives no longer than it does.
    if (colon == 0 || colon == std::string_view::npos || colon > 32)
        return kDefault;
    for (char c : message.substr(0, colon))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.'))
            return kDefault;
    return message.substr(0, colon);
}

void SetStderrEnabled(bool enabled) {
    GetState().stderrEnabled.store(enabled);
}

} // namespace log
} // namespace engine
