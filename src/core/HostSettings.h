#pragma once
// The host's settings file (TOML): compiled-in defaults for every value the application settings leave
// to the build, and every secret and key. Shared by hallhost, hallpack and hallserve.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

/// A settings file that cannot be read or holds a bad value; the message names the file and line.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HostSettings {
    // [app]
    std::string appName = "QuorvexSlots";
    std::string appBundleId = "org.quorvex.hall";
    std::string frameworkVersion = "1.0.0";
    /// Platform emulated: "linux" (default), "android", "iphone" or "windows".
    std::string platform = "linux";

    // [servers] Every default address is loopback; the connectivity check is off when empty.
    std::vector<std::string> resourceServers{"http://127.0.0.1:8080/"};
    std::string checkWebUrl;

    // [secrets] Never logged.
    std::string resPathEncipherment = "qx7Rf2LmZ9pT4wYc1NbHs";
    std::string socialKey = "5e9c2a7b1d3f4e6a8b0c2d4e";
    std::string weChatAppId = "wx3f9a1c7e5b2d8046";
    std::string weChatAppSecret = "9c1e7a3f5b2d8046e1a3c5b7d9f0e2a4";
    std::string desKey = "Qx7Rf2Lm";
    std::string desIv = "Hs4wYc1N";

    // [keys]
    /// One-byte bundle scrambling key, shared with the packaging tool.
    std::uint8_t bundleKey = 0xA7;
    /// Cipher profile of the game-server packets; relative paths resolve against the settings file.
    /// Empty: the profile built into the binaries.
    std::filesystem::path cipherProfile;

    // [engine]
    std::filesystem::path contentDir;
    std::filesystem::path dataRoot;
    int targetFrameRate = 60;

    // [update]
    /// Files the hot update downloads at once (1: one after the other).
    int updateParallel = 1;
    /// Public keys ("ed25519:<hex>") one of which must sign every version list; empty: updates are not
    /// signed. More than one while keys are rotated.
    std::vector<std::string> updatePublicKeys;

    // [sign] (hallpack) The private key file `hallpack build` signs with; relative to the settings file.
    std::filesystem::path signKeyFile;

    // [log]
    std::string logFormat = "text";
    /// Least level on standard error: "error", "warning" or "info".
    std::string logLevel = "info";
    bool isShowLog = false;
    bool isSaveLog = false;

    // [net]
    int httpTimeoutSeconds = 30;
    int socketTimeoutMs = 5000;
};

/// One setting as --print-config shows it.
struct SettingLine {
    std::string key;   ///< "section.key"
    std::string value; ///< in the file's syntax; "(set)" or "(empty)" for a secret
    bool secret = false;
};

/// Every setting the file accepts, with its value in `settings`; secrets never show their value.
std::vector<SettingLine> DescribeHostSettings(const HostSettings& settings);
/// Every "section.key" the settings file accepts.
std::vector<std::string> HostSettingKeys();

/// The compiled-in defaults.
HostSettings DefaultHostSettings();

/// Defaults overridden by the file's values. Unknown keys are refused so that typos do not pass
/// unnoticed. Throws SettingsError("FILE:LINE:COL: message"). `keysSet` receives the "section.key"
/// of every value the file sets.
HostSettings LoadHostSettings(const std::filesystem::path& file, std::vector<std::string>* keysSet = nullptr);

/// Reads a settings text (for tests and embedded defaults); `source` names it in errors.
HostSettings ParseHostSettings(std::string_view text, const std::string& source,
                               const std::filesystem::path& baseDir = {},
                               std::vector<std::string>* keysSet = nullptr);

} // namespace hall
