#pragma once
// Where hallpack takes the bundle key from: a settings file, a key file, or the compiled-in default.
// Never from a command-line literal, so the key stays out of shell histories and process lists.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hall {

/// Reads a key file: one number, decimal or "0x" hexadecimal, 0 to 255, surrounding white space
/// allowed. Throws PackError naming the file (never echoing its content).
std::uint8_t ReadKeyFile(const std::filesystem::path& file);

struct PackSettings {
    std::uint8_t bundleKey;
    std::string frameworkVersion;
    /// [sign] key_file: the key `build` signs with (empty: none).
    std::filesystem::path signKeyFile;
};

/// The key and framework version from `configFile` (the host's TOML settings) or the defaults, with the
/// key replaced by `keyFile`'s when given. Throws PackError.
PackSettings LoadPackSettings(const std::optional<std::filesystem::path>& configFile,
                              const std::optional<std::filesystem::path>& keyFile);

} // namespace hall
