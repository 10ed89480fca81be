// Input: a mode byte, then either the unscrambled bytes of a bundle file (every asset is loaded as
// packed) or the JSON of a bundle manifest (which must survive its own round trip).

#include "FuzzTargets.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetKind.h"

#include <vector>

namespace hall::fuzz {
namespace {

void LoadEveryAsset(Input& in) {
    std::vector<std::uint8_t> bytes(in.Here(), in.Here() + in.Left());
    std::shared_ptr<engine::AssetBundle> bundle;
    try {
        bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), "fuzz.assetbundle");
    } catch (const engine::AssetError&) {
        return;
    }
    for (const std::string& name : bundle->GetAllAssetNames()) {
        Require(bundle->Contains(name) && bundle->KindOf(name).has_value(), "listed assets are there");
        try {
            bundle->LoadAsset(name);
        } catch (const engine::AssetError&) {
            // A bad entry is refused by name; the other assets still load.
        }
    }
    bundle->Unload(true);
    Require(bundle->GetAllAssetNames().empty(), "an unloaded bundle lists nothing");
}

void ManifestRoundTrip(Input& in) {
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    try {
        manifest = engine::AssetBundleManifest::Parse({in.Here(), in.Left()}, "fuzz manifest");
    } catch (const engine::AssetError&) {
        return;
    }
    const std::string json = manifest->ToJson();
    const auto again = engine::AssetBundleManifest::Parse(
        {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, "fuzz manifest again");
    Require(again->ToJson() == json, "a written manifest reads back the same");
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        for (const std::string& dependency : manifest->GetAllDependencies(name)) {
            Require(dependency != name && manifest->Contains(dependency), "dependencies are other bundles");
        }
    }
}

} // namespace

int Bundle(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    if (in.Byte() % 2 == 0) {
        LoadEveryAsset(in);
    } else {
        ManifestRoundTrip(in);
    }
    return 0;
}

} // namespace hall::fuzz
