#pragma once
// The engine log: every part of the host writes here. Lines go to standard error (text or JSON lines)
// and to every registered log-message callback. Safe to call from any thread.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Log, Warning, Error, Assert, Exception };

enum class LogFormat { Text, Json };

/// Text of a log type as shown in output ("Log", "Warning", "Error", "Assert", "Exception").
std::string_view LogTypeName(LogType type);

/// Called for every log line, on the thread that logged it.
using LogCallback = std::function<void(std::string_view message, std::string_view stackTrace, LogType type)>;

namespace log {

void Write(LogType type, std::string_view message, std::string_view stackTrace = {});
inline void Info(std::string_view message) {
    Write(LogType::Log, message);
}
inline void Warning(std::string_view message) {
    Write(LogType::Warning, message);
}
inline void Error(std::string_view message) {
    Write(LogType::Error, message);
}
inline void Exception(std::string_view message, std::string_view stackTrace = {}) {
    Write(LogType::Exception, message, stackTrace);
}

/// Registers a callback; returns an id for RemoveCallback.
int AddCallback(LogCallback callback);
void RemoveCallback(int id);

void SetFormat(LogFormat format);
LogFormat Format();
/// Lines below `level` stay off standard error; callbacks still get every line. The order is Log,
/// Warning, Error (Assert and Exception count as Error).
void SetStderrMinimum(LogType level);
/// The subsystem a line comes from (the JSON "source" field): the word before ": " of lines written
/// as "Subsystem: message" (letters, digits, '_' and '.', at most 32), else "host".
std::string_view SourceOf(std::string_view message);
/// Turns standard-error output off (tests that assert on the callback keep their output quiet).
void SetStderrEnabled(bool enabled);

} // namespace log
} // namespace engine
