// Input: a hallhost settings file.

#include "FuzzTargets.h"
#include "core/HostSettings.h"

namespace hall::fuzz {

int Settings(const std::uint8_t* data, std::size_t size) {
    try {
        // Any other exception escapes: every refusal must be a SettingsError with its place.
        (void)ParseHostSettings(AsText(data, size), "fuzz.toml");
    } catch (const SettingsError& error) {
        Require(std::string_view(error.what()).rfind("fuzz.toml", 0) == 0, "errors name the file");
    }
    return 0;
}

} // namespace hall::fuzz
