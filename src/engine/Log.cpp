#include "engine/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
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
    return "Log";
}

namespace log {
namespace {

struct Registered {
    int id;
    std::shared_ptr<LogCallback> callback;
};

struct State {
    std::mutex mutex;
    std::vector<Registered> callbacks;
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
    std::lock_guard lock(s.outputMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void Write(LogType type, std::string_view message, std::string_view stackTrace) {
    State& s = GetState();
    if (s.stderrEnabled.load() && Rank(type) >= s.stderrMinimum.load()) {
        WriteStderr(type, message, stackTrace);
    }
    // Callbacks run outside the lock so that one may log or unregister without deadlock.
    std::vector<std::shared_ptr<LogCallback>> snapshot;
    {
        std::lock_guard lock(s.mutex);
        snapshot.reserve(s.callbacks.size());
        for (auto& r : s.callbacks)
            snapshot.push_back(r.callback);
    }
    for (auto& cb : snapshot) {
        (*cb)(message, stackTrace, type);
    }
}

int AddCallback(LogCallback callback) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.callbacks.push_back({id, std::make_shared<LogCallback>(std::move(callback))});
    return id;
}

void RemoveCallback(int id) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.callbacks, [id](const Registered& r) { return r.id == id; });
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
