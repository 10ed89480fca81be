/*
 * Maps asset kinds to their text names and back through one table, and builds the prefix for error
 * messages.
 */
#include "engine/assets/AssetKind.h"

#include <array>
#include <utility>

namespace engine {

namespace {
// Any is left out on purpose of both lookups: AssetKindName falls through to "Any", while
// ParseAssetKind("Any") gives nullopt. A new packed kind needs a row and a larger array size.
constexpr std::array<std::pair<AssetKind, std::string_view>, 6> kPackedKinds{{
    {AssetKind::Prefab, "Prefab"},
    {AssetKind::Texture2D, "Texture2D"},
    {AssetKind::Sprite, "Sprite"},
    {AssetKind::TextAsset, "TextAsset"},
    {AssetKind::AudioClip, "AudioClip"},
    {AssetKind::AssetBundleManifest, "AssetBundleManifest"},
}};
} // namespace

std::string_view AssetKindName(AssetKind kind) {
    for (const auto& [k, name] : kPackedKinds)
        if (k == kind)
            return name;
    return "Any";
}

std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    for (const auto& [k, text] : kPackedKinds)
        if (text == name)
            return k;
    return std::nullopt;
}

std::string BundleContext(std::string_view bundleName, std::string_view entry) {
    std::string text = "bundle '" + std::string(bundleName) + "'";
    if (!entry.empty())
        text += ", entry '" + std::string(entry) + "'";
    return text;
}

} // namespace engine
