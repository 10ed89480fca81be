#pragma once
// The layout of a bundle file: a zip archive whose entry "bundle.json" maps each asset name to its kind
// and the entry holding its data. Schema (format version 1):
//
//   {"format": "hall.bundle", "version": 1,
//    "assets": {"LoginPanel": {"kind": "Prefab", "entry": "LoginPanel.prefab.json"},
//               "Logo":       {"kind": "Sprite", "entry": "logo.png",
//                              "rect": [0, 0, 64, 32], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}}}
//
// Sprite fields are optional (whole texture, centre pivot, 100 pixels per unit). Unknown fields are
// ignored, so later writers may add some.

#include "engine/assets/AssetKind.h"
#include "engine/assets/Sprite.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr std::string_view kBundleIndexEntry = "bundle.json";
inline constexpr std::string_view kBundleFormatName = "hall.bundle";
inline constexpr int kBundleFormatVersion = 1;
/// File extension of packed bundles.
inline constexpr std::string_view kBundleExtension = ".assetbundle";
/// The manifest bundle's file name and its one asset.
inline constexpr std::string_view kManifestBundleName = "StreamingAssets";
inline constexpr std::string_view kManifestAssetName = "AssetBundleManifest";

/// One asset of a bundle as bundle.json declares it.
struct BundleAssetInfo {
    std::string name;
    AssetKind kind = AssetKind::TextAsset;
    std::string entry;
    /// Sprites only.
    SpriteLayout sprite;
};

/// The parsed bundle.json: assets sorted by name.
struct BundleIndex {
    std::vector<BundleAssetInfo> assets;

    /// The asset named exactly `name`, else the one whose name matches ignoring ASCII case; null if none.
    const BundleAssetInfo* Find(std::string_view name) const;
};

/// Parses bundle.json. Throws AssetError naming `bundleName` and the entry "bundle.json".
BundleIndex ParseBundleIndex(std::span<const std::uint8_t> json, std::string_view bundleName);

/// Writes bundle.json (stable: keys sorted, fixed indentation).
std::string BundleIndexToJson(const BundleIndex& index);

/// A bundle name that may be joined to a directory: a safe relative path (no absolute path, no ".."
/// segment, no backslash) without empty or "." segments.
bool IsValidBundleName(std::string_view name);

} // namespace engine
