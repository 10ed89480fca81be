/*
 * Turns bundle names into manifest entries, entries into a file name and hash, and names into URL
 * paths. The functions keep no state; a resolved entry may still carry its "|hash" part, which
 * SplitBundleEntry cuts off in update mode.
 */
#include "resources/BundleNames.h"

#include "core/AppConst.h"
#include "engine/Text.h"

#include <cctype>

namespace hall {

namespace {

std::string_view FilePart(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

} // namespace

std::optional<std::string> ResolveBundlePath(std::string_view abName,
                                             const std::optional<std::vector<std::string>>& allManifest,
                                             std::string* lowered) {
    // Compared before lower-casing, so only the exact spelling matches; `lowered` is left
    // untouched on this path.
    if (abName == AppConst::AssetDir)
        return std::string(abName);
    std::string name = engine::AsciiLower(abName);
    if (!name.ends_with(AppConst::ExtName))
        name += AppConst::ExtName;
    if (lowered)
        *lowered = name;
    if (name.find('/') != std::string::npos || !allManifest)
        return name;
    // The name already ends in the extension, so "ui" cannot match "uimain.assetbundle". A prefix
    // test lets "game/ui.assetbundle|ab12" match, and the whole entry is returned, folder and hash
    // included.
    for (const std::string& entry : *allManifest)
        if (FilePart(entry).starts_with(name))
            return entry;
    return std::nullopt;
}

std::pair<std::string, engine::Hash128> SplitBundleEntry(std::string_view entry, bool updateMode) {
    if (!updateMode)
        return {std::string(entry), engine::Hash128::Parse("123456789").value_or(engine::Hash128{})};
    const std::size_t bar = entry.find('|');
    if (bar == std::string_view::npos)
        return {std::string(entry), engine::Hash128{}};
    return {std::string(entry.substr(0, bar)),
            engine::Hash128::Parse(entry.substr(bar + 1)).value_or(engine::Hash128{})};
}

std::string EscapeUrlPath(std::string_view name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // std::isalnum is undefined for negative values, and a plain char may be signed. The
        // unsigned byte also gives correct digits: 0xE5 becomes "%E5".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

} // namespace hall
