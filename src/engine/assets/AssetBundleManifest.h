#pragma once
// The bundle manifest: every bundle of a version tree with its hash and its dependencies, the asset
// "AssetBundleManifest" of the manifest bundle "StreamingAssets".
//
// Stored as JSON (format version 1):
//   {"format": "hall.manifest", "version": 1,
//    "bundles": {"hall.assetbundle": {"hash": "<32 hex digits>", "dependencies": ["common.assetbundle"],
//                                     "allDependencies": ["base.assetbundle", "common.assetbundle"]}}}
// "dependencies" are the direct ones; "allDependencies" is the full list in load order and must agree
// with them (a manifest that disagrees with itself is refused).

#include "engine/Object.h"
#include "engine/assets/Hash128.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr std::string_view kManifestFormatName = "hall.manifest";
inline constexpr int kManifestFormatVersion = 1;

/// What the manifest knows of one bundle before the full dependency lists are worked out.
struct ManifestBundleInput {
    Hash128 hash;
    std::vector<std::string> dependencies;
};

/// Every bundle, its hash and its dependencies (direct and full).
class AssetBundleManifest : public Object {
public:
    /// Builds the manifest, working out every full dependency list. Throws AssetError for an invalid
    /// bundle name, a dependency on an unknown bundle or on itself, and a dependency cycle (named).
    static std::shared_ptr<AssetBundleManifest>
    Build(const std::map<std::string, ManifestBundleInput>& bundles);
    /// Reads the JSON form. Throws AssetError; `context` starts the messages.
    static std::shared_ptr<AssetBundleManifest> Parse(std::span<const std::uint8_t> json,
                                                      std::string_view context);

    /// The JSON form (stable bytes for the same manifest).
    std::string ToJson() const;

    /// Every bundle name, sorted.
    std::vector<std::string> GetAllAssetBundles() const;
    /// Every bundle `name` needs, directly or not, each before the bundles that need it (a load
    /// order); ties are broken by name, so the order is the same on every run. Empty for an unknown name.
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
    /// The bundles `name` names itself, sorted. Empty for an unknown name.
    std::vector<std::string> GetDirectDependencies(std::string_view name) const;
    /// The bundle's hash; zero for an unknown name.
    Hash128 GetAssetBundleHash(std::string_view name) const;
    bool Contains(std::string_view name) const;

private:
    struct Entry {
        Hash128 hash;
        std::vector<std::string> direct;
        std::vector<std::string> all;
    };
    std::map<std::string, Entry, std::less<>> m_bundles;
};

} // namespace engine
