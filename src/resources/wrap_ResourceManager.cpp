// Script registration of ResourceManager (LuaFramework.ResourceManager). Receivers get the loaded assets
// as a 1-based table in the order of the requested names (nil where an asset could not be loaded).
// Script functions become the manager's plain receivers here; a nil function is no receiver.

#include "binding/Class.h"
#include "binding/Function.h"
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

/// A script function as a receiver; kept as its own type so the property getters can hand the same
/// function back to scripts. A released function or a closed runtime is a silent no-op.
template <class... Args>
struct ScriptReceiver {
    binding::FunctionRef func;
    void operator()(Args... args) const { func.CallIfLive(args...); }
};
using ScriptAssets = ScriptReceiver<const AssetList&>;
using ScriptProgress = ScriptReceiver<float>;

AssetAction Receiver(binding::FunctionRef func) {
    if (func.Empty())
        return nullptr;
    return ScriptAssets{std::move(func)};
}

// A script passing a function has it called at once, and nothing is loaded.
void Initialize(ResourceManager&, const std::string& /*manifestName*/, binding::FunctionRef initOK) {
    if (initOK.Empty())
        return;
    // A script error reaches the calling script: this runs inside its call.
    initOK.CallIfLive();
    initOK.Release();
}

void LoadTemplate(ResourceManager& self, const std::string& abName, Names assetNames,
                  binding::FunctionRef func) {
    self.LoadTemplate(abName, std::move(assetNames), Receiver(std::move(func)));
}
void LoadTexture(ResourceManager& self, const std::string& abName, Names assetNames,
                 binding::FunctionRef func) {
    self.LoadAsset_texture(abName, std::move(assetNames), Receiver(std::move(func)));
}
void LoadText(ResourceManager& self, const std::string& abName, Names assetNames, binding::FunctionRef func) {
    self.LoadAsset_Text(abName, std::move(assetNames), Receiver(std::move(func)));
}
void LoadAudio(ResourceManager& self, const std::string& abName, Names assetNames,
               binding::FunctionRef func) {
    self.LoadAsset_Audio(abName, std::move(assetNames), Receiver(std::move(func)));
}

// The scripts' LoadAsset is the batch request (the typed one takes a type, which scripts cannot pass).
void LoadAsset(ResourceManager& self, const std::string& abName, Names assetNames,
               binding::FunctionRef func) {
    self.LoadAsset(abName, std::move(assetNames), Receiver(std::move(func)));
}

void UnloadAssetBundle(ResourceManager& self, const std::string& abName, std::optional<bool> isThorough) {
    self.UnloadAssetBundle(abName, isThorough.value_or(false));
}

binding::FunctionRef ProgressFunc(const ResourceManager& self) {
    const auto* script = self.LoadingProgressFunc().target<ScriptProgress>();
    return script ? script->func : binding::FunctionRef();
}
void SetProgressFunc(ResourceManager& self, binding::FunctionRef func) {
    self.SetLoadingProgressFunc(func.Empty() ? ProgressAction() : ScriptProgress{std::move(func)});
}
binding::FunctionRef FinishFunc(const ResourceManager& self) {
    const auto* script = self.LoadingFinishFunc().target<ScriptAssets>();
    return script ? script->func : binding::FunctionRef();
}
void SetFinishFunc(ResourceManager& self, binding::FunctionRef func) {
    self.SetLoadingFinishFunc(Receiver(std::move(func)));
}

const binding::Member kMembers[] = {
    B::Method<&Initialize>("Initialize"),
    B::Method<&LoadTemplate>("LoadTemplate"),
    B::Method<&LoadTexture>("LoadAsset_texture"),
    B::Method<&LoadText>("LoadAsset_Text"),
    B::Method<&LoadAudio>("LoadAsset_Audio"),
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
