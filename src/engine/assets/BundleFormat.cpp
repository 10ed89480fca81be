/*
 * Converts between the JSON index of a bundle and a BundleIndex in memory, and checks bundle
 * names. ParseBundleIndex validates the header fields first, then each asset, and fails as a whole
 * at the first bad one, so no partial index comes out. It leaves the assets sorted by name, which
 * Find relies on for its binary search. BundleIndexToJson writes the same fields back.
 */
#include "engine/assets/BundleFormat.h"

#include "engine/SafePath.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace engine {

namespace {

// Folds only A to Z, independent of the locale; other bytes must match exactly. Comparing sizes
// first keeps std::equal inside `b`.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Checks the range in double before narrowing, so infinities and magnitudes above 1e7 are refused
// rather than carried into the float. `what` names the field in the error text.
float Number(const nlohmann::json& value, const std::string& what) {
    if (!value.is_number())
        throw AssetError(what + " must be a number");
    double v = value.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e7)
        throw AssetError(what + " is out of range");
    return static_cast<float>(v);
}

SpriteLayout ParseSprite(const nlohmann::json& asset) {
    SpriteLayout layout;
    // An absent field keeps the SpriteLayout default; a field that is present must be well formed.
    if (auto it = asset.find("rect"); it != asset.end()) {
        if (!it->is_array() || it->size() != 4)
            throw AssetError("'rect' must be [x, y, width, height]");
        layout.rect = {Number((*it)[0], "'rect'"), Number((*it)[1], "'rect'"), Number((*it)[2], "'rect'"),
                       Number((*it)[3], "'rect'")};
        // Zero passes, also for width and height.
        if (layout.rect.x < 0 || layout.rect.y < 0 || layout.rect.width < 0 || layout.rect.height < 0)
            throw AssetError("'rect' must not be negative");
    }
    if (auto it = asset.find("pivot"); it != asset.end()) {
        if (!it->is_array() || it->size() != 2)
            throw AssetError("'pivot' must be [x, y]");
        // Unlike the rect, the pivot may be negative or above 1.
        layout.pivotX = Number((*it)[0], "'pivot'");
        layout.pivotY = Number((*it)[1], "'pivot'");
    }
    if (auto it = asset.find("pixelsPerUnit"); it != asset.end()) {
        layout.pixelsPerUnit = Number(*it, "'pixelsPerUnit'");
        if (layout.pixelsPerUnit <= 0)
            throw AssetError("'pixelsPerUnit' must be above 0");
    }
    return layout;
}

} // namespace

// The returned pointer refers into `assets`, so it is valid only as long as that vector is not
// changed.
const BundleAssetInfo* BundleIndex::Find(std::string_view name) const {
    // Needs `assets` sorted by byte order, or an exact name may be missed here.
    auto it = std::lower_bound(assets.begin(), assets.end(), name,
                               [](const BundleAssetInfo& a, std::string_view n) { return a.name < n; });
    if (it != assets.end() && it->name == name)
        return &*it;
    // Byte order puts upper case before lower case, so names equal but for case need not be
    // neighbours and a linear scan is needed. The first match wins: with "Logo" and "logo" both
    // present, "LOGO" finds "Logo".
    for (const BundleAssetInfo& asset : assets)
        if (EqualsIgnoreCase(asset.name, name))
            return &asset;
    return nullptr;
}

BundleIndex ParseBundleIndex(std::span<const std::uint8_t> json, std::string_view bundleName) {
    const std::string where = BundleContext(bundleName, kBundleIndexEntry) + ": ";
    // With exceptions switched off, malformed text yields a discarded value, which is reported
    // below as an AssetError like the other faults.
    nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw AssetError(where + "not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kBundleFormatName)
        throw AssetError(where + "'format' is not \"" + std::string(kBundleFormatName) + "\"");
    auto version = doc.find("version");
    // A version written as 1.0 or "1" is no JSON integer and is refused too.
    if (version == doc.end() || !version->is_number_integer())
        throw AssetError(where + "'version' is missing");
    // Compared as 64 bits, because narrowing to int first could make 4294967297 look like version
    // 1.
    if (version->get<std::int64_t>() != kBundleFormatVersion)
        throw AssetError(where + "format version " + version->dump() + " is not supported (this host reads " +
                         std::to_string(kBundleFormatVersion) + ")");
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_object())
        throw AssetError(where + "'assets' must be an object");

    BundleIndex index;
    for (auto it = assets->begin(); it != assets->end(); ++it) {
        const std::string assetWhere = where + "asset '" + it.key() + "': ";
        if (it.key().empty())
            throw AssetError(where + "an asset has an empty name");
        const nlohmann::json& value = it.value();
        if (!value.is_object())
            throw AssetError(assetWhere + "must be an object");
        auto kind = value.find("kind");
        auto entry = value.find("entry");
        if (kind == value.end() || !kind->is_string())
            throw AssetError(assetWhere + "'kind' is missing");
        auto parsedKind = ParseAssetKind(kind->get<std::string>());
        if (!parsedKind)
            throw AssetError(assetWhere + "unknown asset kind '" + kind->get<std::string>() + "'");
        if (entry == value.end() || !entry->is_string())
            throw AssetError(assetWhere + "'entry' is missing");
        BundleAssetInfo info;
        info.name = it.key();
        info.kind = *parsedKind;
        info.entry = entry->get<std::string>();
        // The index entry itself cannot serve as an asset's data. Only the name is judged here,
        // not whether the archive holds such an entry.
        if (!IsSafeRelativeName(info.entry) || info.entry == kBundleIndexEntry)
            throw AssetError(assetWhere + "entry name '" + info.entry + "' is refused");
        if (info.kind == AssetKind::Sprite) {
            // ParseSprite names only the field at fault, so its error is wrapped to add the bundle
            // and the asset. For other kinds the sprite fields are ignored and the default layout
            // stays.
            try {
                info.sprite = ParseSprite(value);
            } catch (const AssetError& e) {
                throw AssetError(assetWhere + e.what());
            }
        }
        index.assets.push_back(std::move(info));
    }
    // nlohmann's object keeps its keys sorted, so the list already is; sorting again costs nothing.
    std::sort(index.assets.begin(), index.assets.end(),
              [](const BundleAssetInfo& a, const BundleAssetInfo& b) { return a.name < b.name; });
    return index;
}

std::string BundleIndexToJson(const BundleIndex& index) {
    nlohmann::json assets = nlohmann::json::object();
    for (const BundleAssetInfo& asset : index.assets) {
        nlohmann::json value = {{"kind", AssetKindName(asset.kind)}, {"entry", asset.entry}};
        if (asset.kind == AssetKind::Sprite) {
            const SpriteLayout& s = asset.sprite;
            // A braced list becomes a JSON object only when its elements are pairs that start with
            // a string, so these numbers become arrays, as ParseSprite expects.
            value["rect"] = {s.rect.x, s.rect.y, s.rect.width, s.rect.height};
            value["pivot"] = {s.pivotX, s.pivotY};
            value["pixelsPerUnit"] = s.pixelsPerUnit;
        }
        // Keyed by name, so of two assets with the same name only the later would be written.
        assets[asset.name] = std::move(value);
    }
    nlohmann::json doc = {
        {"format", kBundleFormatName}, {"version", kBundleFormatVersion}, {"assets", assets}};
    return doc.dump(2) + "\n";
}

// Splits the name at each '/' and refuses it at the first bad segment: in "a//b" the second
// segment starts at index 2, where the next slash also stands, so it is empty.
bool IsValidBundleName(std::string_view name) {
    if (!IsSafeRelativeName(name) || name.back() == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('/', start);
        // For the last segment `end` is npos, which substr takes as "up to the end".
        std::string_view segment = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment.empty() || segment == ".")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

} // namespace engine
