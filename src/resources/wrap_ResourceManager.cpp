// Script registration of ResourceManager (LuaFramework.ResourceManager). Receivers get the loaded assets
// as a 1-based table in the order of the requested names (nil where an asset could not be loaded).

#include "binding/Class.h"
#include "core/Base.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceScript.h"

#include <optional>
#include <string>
#include <vector>

namespace hall {

namespace {

using B = binding::ClassBuilder<ResourceManager>;
using Names = std::vector<std::string>;

// A script passing a function reaches the overload that calls it at once and loads nothing.
void Initialize(ResourceManager& self, const std::string& manifestName, binding::FunctionRef initOK) {
    self.Initialize(manifestName, initOK);
}

void LoadTemplate(ResourceManager& self, const std::string& abName, Names assetNames,
                  binding::FunctionRef func) {
    self.LoadTemplate(abName, std::move(assetNames), std::move(func));
}

// The scripts' LoadAsset is the batch request (the typed one takes a type, which scripts cannot pass).
void LoadAsset(ResourceManager& self, const std::string& abName, Names assetNames,
               binding::FunctionRef func) {
    self.LoadAsset(abName, std::move(assetNames), std::move(func));
}

void UnloadAssetBundle(ResourceManager& self, const std::string& abName, std::optional<bool> isThorough) {
    self.UnloadAssetBundle(abName, isThorough.value_or(false));
}

binding::FunctionRef ProgressFunc(const ResourceManager& self) {
    return self.LuaLoadingProgressFunc();
}
void SetProgressFunc(ResourceManager& self, binding::FunctionRef func) {
    self.SetLuaLoadingProgressFunc(std::move(func));
}
binding::FunctionRef FinishFunc(const ResourceManager& self) {
    return self.LuaLoadingFinishFunc();
}
void SetFinishFunc(ResourceManager& self, binding::FunctionRef func) {
    self.SetLuaLoadingFinishFunc(std::move(func));
}

const binding::Member kMembers[] = {
    B::Method<&Initialize>("Initialize"),
    B::Method<&LoadTemplate>("LoadTemplate"),
    B::Method<&ResourceManager::LoadAsset_texture>("LoadAsset_texture"),
    B::Method<&ResourceManager::LoadAsset_Text>("LoadAsset_Text"),
    B::Method<&ResourceManager::LoadAsset_Audio>("LoadAsset_Audio"),
    B::Method<&LoadAsset>("LoadAsset"),
    B::Method<&ResourceManager::Loading>("Loading"),
    B::Method<&UnloadAssetBundle>("UnloadAssetBundle"),
    B::Property<&ResourceManager::m_AllManifest>("m_AllManifest"),
    B::Property<&ProgressFunc, &SetProgressFunc>("luaLoadingProgressFunc"),
    B::Property<&FinishFunc, &SetFinishFunc>("luaLoadingFinishFunc"),
};

} // namespace

void OpenResourceManager(binding::State& state) {
    OpenAssetTypes(state);
    state.Register(B::Describe<Manager>("LuaFramework", "ResourceManager", kMembers));
}

} // namespace hall
