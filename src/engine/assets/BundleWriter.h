#pragma once
// Writes bundle files: the one writer behind hallpack and the tests, so what is packed is what loads.

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleFormat.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

/// Collects assets and writes the (unscrambled) bytes of one bundle. Same input, same bytes.
class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName);

    /// Adds asset `assetName` of `kind` stored in `entry`. Throws AssetError for a duplicate asset name
    /// (also ignoring case) or entry, a refused entry name, or the kind Any.
    void AddAsset(std::string assetName, AssetKind kind, std::string entry, std::vector<std::uint8_t> bytes);
    /// Adds a sprite over the image in `entry`, which another asset of this bundle (or AddEntry) stores.
    void AddSprite(std::string assetName, std::string entry, SpriteLayout layout);
    /// Adds raw entry data that assets refer to (a sprite sheet that is no asset of its own).
    void AddEntry(std::string entry, std::vector<std::uint8_t> bytes);

    /// The zip archive: bundle.json first, then the entries sorted by name. Throws AssetError when an
    /// asset's entry was never added.
    std::vector<std::uint8_t> Finish() const;

private:
    void AddInfo(BundleAssetInfo info);

    std::string m_bundleName;
    BundleIndex m_index;
    std::map<std::string, std::vector<std::uint8_t>> m_entries;
};

/// The manifest bundle "StreamingAssets" holding `manifest` as its asset "AssetBundleManifest".
std::vector<std::uint8_t> WriteManifestBundle(const AssetBundleManifest& manifest);

} // namespace engine
