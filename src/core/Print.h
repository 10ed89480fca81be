#pragma once
// Print: switchable host logging, and the capture of the engine's log stream into "outLog.txt" in the
// writable data root. Capturing may be fed from any thread; the file is written on the main thread.

#include "engine/Log.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
class Object;
} // namespace engine

namespace hall {

/// Static logging class with a captured-log queue flushed to the log file once per frame.
class Print {
public:
    /// With only isShowLog on nothing drains the queue each frame, so it keeps this many lines at most.
    static constexpr std::size_t kShowOnlyQueueLimit = 10000;
    /// A start-up finding the log file larger than this starts a new one.
    static constexpr std::uintmax_t kStartupResetSize = 10000;
    /// ClearLog deletes a log file larger than this.
    static constexpr std::uintmax_t kClearResetSize = 1000000;

    static inline std::atomic<bool> EnableLog{false};

    // Engine log at the respective level, only while EnableLog is on. The context object is accepted
    // for callers that name one; the engine log has no place to show it.
    static void Log(std::string_view message);
    static void Log(std::string_view message, const engine::Object* context);
    static void LogError(std::string_view message);
    static void LogError(std::string_view message, const engine::Object* context);
    static void LogWarning(std::string_view message);
    static void LogWarning(std::string_view message, const engine::Object* context);
    /// Ordinary engine log line, always.
    static void MyLog(std::string_view message);

    /// Starts capturing: resets a log file above 10,000 bytes, registers AddLog with the engine log
    /// (once per process) and appends the start-up header line. File errors are caught.
    static void InitOnLog();
    /// The capture callback: every non-warning line while isSaveLog or isShowLog is on.
    static void AddLog(std::string_view logString, std::string_view stackTrace, engine::LogType type);
    /// Captures a text as if it had been logged as an error.
    static void AddLogTo(std::string_view logString);
    /// Appends every captured line to the log file (main thread). The queue is emptied under the lock
    /// and the file written outside it; a failed write drops the batch.
    static void SaveLog();
    /// Every captured line, removed from the queue; nullopt when there are none.
    static std::optional<std::vector<std::string>> ReadLog();
    /// Drops the captured lines and deletes a log file larger than 1,000,000 bytes.
    static void ClearLog();

    /// The per-frame step of the manager host: SaveLog while isSaveLog is on.
    static void FrameStep();
    /// Runs FrameStep at the end of every frame of `engine` (until the update driver takes it over);
    /// returns the frame-hook id.
    static int AttachToFrames(engine::Engine& engine);

    /// Unregisters the capture callback and empties the queue (orderly shutdown and tests).
    static void Shutdown();
    /// Lines waiting in the queue.
    static std::size_t QueuedCount();

private:
    static bool CaptureSwitches(bool& save, bool& show);
    static void AppendToFile(const std::string& path, std::string_view text);
    static void ReportFileError(std::string_view what);

    static inline std::mutex LockObj;
    static inline std::deque<std::string> Logs;
};

} // namespace hall
