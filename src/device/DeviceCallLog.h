#pragma once
// The record of device calls for headless runs (hallhost --sdk-log FILE): every call the host makes
// to a device service, and every answer a device back end gives, as one JSON line
//   {"t": 1.25, "api": "sdk", "call": "ShowRewardedAd", "args": {"position": 3}}
// where t is seconds since the log was opened. One process-wide log; closed, Record does nothing.
// Thread-safe.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace hall {

class DeviceCallLog {
public:
    /// Starts a new file (truncating one of that name); false when it cannot be written.
    static bool Open(const std::filesystem::path& file);
    static void Close();
    static bool IsOpen();
    /// Appends one line and flushes it, so a run that is killed keeps every call before the kill.
    static void Record(std::string_view api, std::string_view call,
                       const nlohmann::json& args = nlohmann::json::object());
};

} // namespace hall
