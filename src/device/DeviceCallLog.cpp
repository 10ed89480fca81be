/*
 * Writes device calls as JSON lines to one process-wide file. Each operation takes the same mutex,
 * so lines from different threads do not mix and the file cannot be closed in the middle of a
 * record. Opening again ends the previous file and restarts the clock.
 */
#include "device/DeviceCallLog.h"

#include <chrono>
#include <fstream>
#include <mutex>

namespace hall {

namespace {

struct LogState {
    std::mutex mutex;
    std::ofstream out;
    std::chrono::steady_clock::time_point opened;
};

LogState& State() {
    static LogState state;
    return state;
}

} // namespace

bool DeviceCallLog::Open(const std::filesystem::path& file) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.out.close();
    // Closing a stream that has no open file sets failbit, so the flags are cleared before the new
    // open.
    state.out.clear();
    state.out.open(file, std::ios::binary | std::ios::trunc);
    state.opened = std::chrono::steady_clock::now();
    return state.out.is_open();
}

void DeviceCallLog::Close() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.out.close();
}

// The answer can be out of date once the lock is released; Record therefore tests the stream again
// under its own lock.
bool DeviceCallLog::IsOpen() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.out.is_open();
}

void DeviceCallLog::Record(std::string_view api, std::string_view call, const nlohmann::json& args) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.out.is_open())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.opened).count();
    // Time is cut to whole milliseconds, not rounded: 1.2568 seconds becomes 1256 and is written
    // as 1.256.
    nlohmann::json line = {{"t", static_cast<double>(static_cast<long long>(seconds * 1000)) / 1000.0},
                           {"api", api},
                           {"call", call},
                           {"args", args}};
    // Texts from scripts may hold invalid UTF-8; they are written with replacement characters.
    state.out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    state.out.flush();
}

} // namespace hall
