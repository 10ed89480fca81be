/*
 * Gathers the settings packing needs into one PackSettings. LoadPackSettings starts from a
 * settings file or the defaults, then lets a key file replace just the key, which ReadKeyFile
 * parses.
 */
#include "hallpack/BundleKey.h"

#include "core/HostSettings.h"
#include "hallpack/PackError.h"

#include <fstream>
#include <sstream>

namespace hall {

std::uint8_t ReadKeyFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw PackError(file.string() + ": the key file cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    const std::size_t last = text.find_last_not_of(space);
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    int base = 10;
    // "0xA7" becomes "A7" in base 16, which is 167. A bare "0x" stays decimal and is refused
    // below, since stoul stops after the "0".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text = text.substr(2);
    }
    std::size_t used = 0;
    unsigned long value = 0;
    // stoul accepts a sign and wraps negative numbers round, so signs are refused before it runs.
    bool ok = !text.empty() && text.find_first_of("+- ") == std::string::npos;
    if (ok) {
        try {
            value = std::stoul(text, &used, base);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // used catches trailing text: "12ab" parses as 12 with used 2, but the size is 4.
    if (!ok || used != text.size() || value > 255)
        throw PackError(file.string() + ": the key file must hold one number from 0 to 255 (e.g. 0xA7)");
    return static_cast<std::uint8_t>(value);
}

PackSettings LoadPackSettings(const std::optional<std::filesystem::path>& configFile,
                              const std::optional<std::filesystem::path>& keyFile) {
    HostSettings settings;
    try {
        settings = configFile ? LoadHostSettings(*configFile) : DefaultHostSettings();
    } catch (const SettingsError& e) {
        throw PackError(e.what());
    }
    PackSettings pack{settings.bundleKey, settings.frameworkVersion, settings.signKeyFile};
    // Runs last so that the key file wins over the settings.
    if (keyFile)
        pack.bundleKey = ReadKeyFile(*keyFile);
    return pack;
}

} // namespace hall
