#pragma once
// One job for the worker thread: its kind and its parameters.

#include <any>
#include <string>
#include <vector>

namespace hall {

/// A worker job. "UpdateDownload" takes [url, local path] (texts); "UpdateExtract" any parameters.
struct ThreadEvent {
    std::string Key;
    std::vector<std::any> evParams;
};

/// Job kinds the worker knows.
namespace ThreadEventKey {
inline constexpr const char* UpdateExtract = "UpdateExtract";
inline constexpr const char* UpdateDownload = "UpdateDownload";
} // namespace ThreadEventKey

} // namespace hall
