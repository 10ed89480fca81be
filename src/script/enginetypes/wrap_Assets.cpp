// Script registration of asset access (module "Engine"): AssetBundle (from bytes, its assets at once
// or over frames, unloading) and Resources (the app folder's built-in assets). Assets travel shared.

#include "binding/Binding.h"
#include "engine/Object.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/Resources.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/ScriptType.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hall::enginetypes {

namespace {

/// The asset kind a script names ("Texture2D", "Sprite", "TextAsset", "AudioClip", and "GameObject"
/// or "Prefab" for templates); no name is any kind.
engine::AssetKind KindNamed(const std::optional<std::string>& typeName, const char* what) {
    // Both a missing name and an empty string end here, so a script can pass nil or "" and get an
    // unfiltered load.
    if (!typeName || typeName->empty())
        return engine::AssetKind::Any;
    // Scripts say GameObject where the engine's kind is Prefab, so this exact, case-sensitive
    // match has to come before the general parse.
    if (*typeName == "GameObject")
        return engine::AssetKind::Prefab;
    // The parser answers with an empty optional for a name it does not know. That becomes an
    // exception whose text starts with the caller's own label: an unrecognised "Foo" given to
    // LoadAsset reads "LoadAsset: unknown asset type 'Foo' ...".
    std::optional<engine::AssetKind> kind = engine::ParseAssetKind(*typeName);
    if (!kind)
        throw std::invalid_argument(
            std::string(what) + ": unknown asset type '" + *typeName +
            "' (expected Texture2D, Sprite, TextAsset, AudioClip, GameObject or Prefab)");
    return *kind;
}

// --- AssetBundle ---
using BundlePtr = std::shared_ptr<engine::AssetBundle>;
BundlePtr FromMemory(std::vector<std::uint8_t> bytes, std::optional<std::string> name) {
    // Only engine::AssetError is translated here, so that the message tells the script which call
    // failed; other exceptions pass through unchanged. The byte buffer is moved into the engine
    // call and must not be used after it, including in the handler.
    try {
        return engine::AssetBundle::LoadFromMemory(std::move(bytes), name.value_or("memory.assetbundle"));
    } catch (const engine::AssetError& e) {
        throw std::runtime_error(std::string("AssetBundle.LoadFromMemory: ") + e.what());
    }
}
// There is no translation of errors on this path: whatever the engine call throws leaves as it is,
// without the "AssetBundle.LoadFromMemory: " prefix. The fallback name must stay equal to the one
// in FromMemory if both ways of loading are to name an anonymous bundle alike.
std::shared_ptr<engine::AssetBundleCreateRequest> FromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                  std::optional<std::string> name) {
    return engine::AssetBundle::LoadFromMemoryAsync(std::move(bytes), name.value_or("memory.assetbundle"));
}
std::shared_ptr<engine::Object> LoadAsset(engine::AssetBundle& self, std::string_view name,
                                          std::optional<std::string> typeName) {
    try {
        // KindNamed runs inside the try block, but its std::invalid_argument is not an AssetError
        // and so passes the handler. Its text already begins with "LoadAsset: ", which is why it
        // must not be prefixed a second time.
        return self.LoadAsset(name, KindNamed(typeName, "LoadAsset"));
    } catch (const engine::AssetError& e) {
        throw std::runtime_error(std::string("LoadAsset: ") + e.what());
    }
}
std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(engine::AssetBundle& self, std::string_view name,
                                                           std::optional<std::string> typeName) {
    // The kind is resolved before the request is made, so an unknown type name throws at the call
    // itself and no request object is created for it.
    return self.LoadAssetAsync(name, KindNamed(typeName, "LoadAssetAsync"));
}
// The same loads with the kind given as typeof(Engine.Sprite) and the like.
std::shared_ptr<engine::Object> LoadAssetOfType(engine::AssetBundle& self, std::string_view name,
                                                const ScriptType& type) {
    // This passes the short name and not fullName, because KindNamed compares with bare words:
    // "GameObject" matches there, "Engine.GameObject" would not.
    return LoadAsset(self, name, type.name);
}
std::shared_ptr<engine::AssetBundleRequest>
LoadAssetAsyncOfType(engine::AssetBundle& self, std::string_view name, const ScriptType& type) {
    // Going through LoadAssetAsync keeps one place that turns a type name into a kind, so the
    // string form and the typeof form accept the same names and report the same errors.
    return LoadAssetAsync(self, name, type.name);
}
std::vector<std::shared_ptr<engine::Object>> LoadAllAssets(engine::AssetBundle& self) {
    std::vector<std::shared_ptr<engine::Object>> out;
    // Each name is loaded with no type, meaning any kind, and a null result is left out. Three
    // names of which one yields null give a list of two, so positions need not line up with
    // GetAllAssetNames. If one load throws, the exception leaves the function and the assets
    // gathered so far are dropped with the list.
    for (const std::string& name : self.GetAllAssetNames())
        if (auto asset = LoadAsset(self, name, std::nullopt))
            out.push_back(std::move(asset));
    return out;
}
std::string BundleName(const engine::AssetBundle& self) {
    return self.BundleName();
}
using BundleB = binding::ClassBuilder<engine::AssetBundle>;
// LoadAsset and LoadAssetAsync each appear twice, once with an optional type name and once with a
// ScriptType. An entry added to one form needs its twin in the other to keep both spellings
// available to scripts.
const binding::Member kBundleMembers[] = {
    BundleB::Static<&FromMemory>("LoadFromMemory"),
    BundleB::Static<&FromMemoryAsync>("LoadFromMemoryAsync"),
    BundleB::ReadOnly<&BundleName>("bundleName"),
    BundleB::ReadOnly<&engine::AssetBundle::IsUnloaded>("isUnloaded"),
    BundleB::Method<&engine::AssetBundle::GetAllAssetNames>("GetAllAssetNames"),
    BundleB::Method<&engine::AssetBundle::Contains>("Contains"),
    BundleB::Method<&LoadAsset>("LoadAsset"),
    BundleB::Method<&LoadAssetAsync>("LoadAssetAsync"),
    BundleB::Method<&LoadAssetOfType>("LoadAsset"),
    BundleB::Method<&LoadAssetAsyncOfType>("LoadAssetAsync"),
    BundleB::Method<&LoadAllAssets>("LoadAllAssets"),
    BundleB::Method<&engine::AssetBundle::Unload>("Unload"),
};

// --- Resources ---
struct ResourcesClass {};
// The label handed to KindNamed only affects the message for an unknown type; exceptions from the
// engine's own Load are not reworded here.
std::shared_ptr<engine::Object> ResourceLoad(std::string_view path, std::optional<std::string> typeName) {
    return engine::Resources::Load(path, KindNamed(typeName, "Resources.Load"));
}
std::shared_ptr<engine::Object> ResourceLoadOfType(std::string_view path, const ScriptType& type) {
    return ResourceLoad(path, type.name);
}
using ResourcesB = binding::ClassBuilder<ResourcesClass>;
const binding::Member kResourcesMembers[] = {
    ResourcesB::Static<&ResourceLoad>("Load"),
    ResourcesB::Static<&ResourceLoadOfType>("Load"),
    ResourcesB::Static<&engine::Resources::UnloadUnusedAssets>("UnloadUnusedAssets"),
};

} // namespace

void OpenAssetAccess(binding::State& state) {
    // Shared ownership matches the std::shared_ptr that FromMemory returns, so script references
    // and engine references keep the same bundle object alive together.
    state.Register(BundleB::Describe<engine::Object>(kModule, "AssetBundle", kBundleMembers,
                                                     binding::Ownership::Shared));
    state.Register(ResourcesB::Describe(kModule, "Resources", kResourcesMembers));
}

} // namespace hall::enginetypes
