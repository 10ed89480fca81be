/*
 * Gathers asset descriptions and entry data separately, then joins them into one zip archive.
 * AddAsset fills both sides, while AddSprite adds only a description and AddEntry only data, so
 * several assets can share an entry. Finish checks that each description has its data, then writes
 * the index followed by the entries. WriteManifestBundle uses the same path for a single JSON
 * asset.
 */
#include "engine/assets/BundleWriter.h"

#include "engine/SafePath.h"
#include "engine/Text.h"
#include "engine/assets/ZipArchive.h"

#include <algorithm>

namespace engine {

namespace {

// Images and Ogg are compressed already; deflating them again only costs time.
bool WorthCompressing(std::string_view entry) {
    // Lower-cased first, so "LOGO.PNG" is stored without compression as well.
    std::string lower = engine::AsciiLower(entry);
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".ogg"})
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return false;
    return true;
}

} // namespace

BundleWriter::BundleWriter(std::string bundleName) : m_bundleName(std::move(bundleName)) {
    if (!IsValidBundleName(m_bundleName))
        throw AssetError(BundleContext(m_bundleName) + ": the bundle name is refused");
}

void BundleWriter::AddInfo(BundleAssetInfo info) {
    if (info.kind == AssetKind::Any)
        throw AssetError(BundleContext(m_bundleName, info.entry) + ": asset '" + info.name + "' has no kind");
    if (info.name.empty())
        throw AssetError(BundleContext(m_bundleName, info.entry) + ": an asset needs a name");
    // Compared without case because BundleIndex::Find falls back to a match ignoring case, where
    // "Logo" and "logo" could be confused.
    for (const BundleAssetInfo& other : m_index.assets)
        if (engine::AsciiLower(other.name) == engine::AsciiLower(info.name))
            throw AssetError(BundleContext(m_bundleName, info.entry) + ": asset name '" + info.name +
                             "' is already used by entry '" + other.entry + "'");
    // Inserting at the lower bound keeps m_index sorted after each call, the order Find needs.
    auto at = std::lower_bound(m_index.assets.begin(), m_index.assets.end(), info.name,
                               [](const BundleAssetInfo& a, const std::string& n) { return a.name < n; });
    m_index.assets.insert(at, std::move(info));
}

void BundleWriter::AddEntry(std::string entry, std::vector<std::uint8_t> bytes) {
    // Finish writes the index under this reserved name itself, so a caller's entry may not take
    // it.
    if (!IsSafeRelativeName(entry) || entry == kBundleIndexEntry)
        throw AssetError(BundleContext(m_bundleName, entry) + ": the entry name is refused");
    if (m_entries.count(entry))
        throw AssetError(BundleContext(m_bundleName, entry) + ": the entry is added twice");
    m_entries.emplace(std::move(entry), std::move(bytes));
}

void BundleWriter::AddAsset(std::string assetName, AssetKind kind, std::string entry,
                            std::vector<std::uint8_t> bytes) {
    BundleAssetInfo info;
    info.name = std::move(assetName);
    info.kind = kind;
    // Copied, not moved, because AddEntry still needs the name below.
    info.entry = entry;
    AddInfo(std::move(info));
    AddEntry(std::move(entry), std::move(bytes));
}

// Does not look for the image yet, so the sprite may be added before or after its entry; a missing
// one shows up in Finish.
void BundleWriter::AddSprite(std::string assetName, std::string entry, SpriteLayout layout) {
    BundleAssetInfo info;
    info.name = std::move(assetName);
    info.kind = AssetKind::Sprite;
    info.entry = std::move(entry);
    info.sprite = layout;
    AddInfo(std::move(info));
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
    for (const BundleAssetInfo& asset : m_index.assets)
        if (!m_entries.count(asset.entry))
            throw AssetError(BundleContext(m_bundleName, asset.entry) + ": no data for asset '" + asset.name +
                             "'");
    ZipWriter zip;
    std::string json = BundleIndexToJson(m_index);
    zip.Add(std::string(kBundleIndexEntry), std::vector<std::uint8_t>(json.begin(), json.end()), true);
    // The map iterates in key order, so the order of the Add calls does not affect the archive.
    for (const auto& [entry, bytes] : m_entries)
        zip.Add(entry, bytes, WorthCompressing(entry));
    // Errors from the zip writer are wrapped to say which bundle they concern.
    try {
        return zip.Finish();
    } catch (const AssetError& e) {
        throw AssetError(BundleContext(m_bundleName) + ": " + e.what());
    }
}

std::vector<std::uint8_t> WriteManifestBundle(const AssetBundleManifest& manifest) {
    BundleWriter writer{std::string(kManifestBundleName)};
    std::string json = manifest.ToJson();
    // The data goes into the entry "AssetBundleManifest.json", while the asset keeps the name
    // without the extension.
    writer.AddAsset(std::string(kManifestAssetName), AssetKind::AssetBundleManifest,
                    std::string(kManifestAssetName) + ".json",
                    std::vector<std::uint8_t>(json.begin(), json.end()));
    return writer.Finish();
}

} // namespace engine
