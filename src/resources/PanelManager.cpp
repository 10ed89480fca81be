/*
 * Creates UI panels from bundle templates under one tagged scene object and destroys them by name.
 * CreatePanel checks the parent and looks for an existing panel, then starts a load whose callback
 * passes the first asset to OnTemplate, which builds the object and calls the script function. The
 * manager or the parent may vanish while the load runs, so both are looked up again when it ends.
 */
#include "resources/PanelManager.h"

#include "binding/Function.h"
#include "binding/ScriptGuard.h"
#include "core/ManagerName.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Text.h"
#include "resources/ResourceManager.h"
#include "script/behaviour/LuaBehaviour.h"

#include <stdexcept>

namespace hall {

namespace {

/// Releases the script function when the last copy of the load callback goes, so a load that never
/// calls back (a missing bundle, a manager destroyed first) does not keep it.
struct ReleaseOnDrop {
    binding::FunctionRef func;
    ReleaseOnDrop() = default;
    // A copy would release the same function a second time, so the holder is shared through a
    // shared_ptr instead.
    ReleaseOnDrop(const ReleaseOnDrop&) = delete;
    ReleaseOnDrop& operator=(const ReleaseOnDrop&) = delete;
    ~ReleaseOnDrop() { func.Release(); }
};

} // namespace

engine::Transform* PanelManager::Parent() {
    if (engine::Transform* known = parent.Get())
        return known;
    // A failed search leaves `parent` empty, so the next call searches again; a found one is
    // reused until it is destroyed.
    if (engine::GameObject* root = engine::GameObject::FindWithTag(kParentTag))
        parent = engine::Handle<engine::Transform>(root->transform());
    return parent.Get();
}

engine::Transform* PanelManager::DirectChild(const engine::Transform& parent, const std::string& name) {
    for (engine::Transform* child : parent.Children()) {
        engine::GameObject* object = child->gameObject();
        // Skipping objects about to be destroyed lets a panel be created again right after
        // ClosePanel, before the old one is gone.
        if (object && !object->IsDestroyPending() && object->Name() == name)
            return child;
    }
    return nullptr;
}

void PanelManager::CreatePanel(const std::string& ab, const std::string& name, binding::FunctionRef func) {
    // Wrapped before any check, so the throw and the early returns below release the function too.
    auto holder = std::make_shared<ReleaseOnDrop>();
    holder->func = std::move(func);
    engine::Transform* root = Parent();
    if (!root)
        throw std::runtime_error(std::string("CreatePanel: no scene object tagged \"") + kParentTag +
                                 "\" to hold the panel " + name);
    const std::string bundle = engine::AsciiLower(ab) + ".assetbundle";
    // A panel of this name already exists: nothing is loaded and func is not called.
    if (DirectChild(*root, name))
        return;
    ResourceManager* resources = CachedManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        engine::log::Error("CreatePanel: no ResourceManager to load " + name + " from " + bundle);
        return;
    }
    // The callback keeps a handle, not `this`, because it can run after the manager is destroyed;
    // Get then gives null and only the release is done.
    engine::Handle<PanelManager> self(this);
    resources->LoadTemplate(bundle, name, [self, name, bundle, holder](const AssetList& assets) {
        PanelManager* manager = self.Get();
        if (manager)
            manager->OnTemplate(name, bundle, assets.empty() ? nullptr : assets.front(), holder->func);
        // Releases at once instead of waiting for the last copy of the callback to go. The
        // holder's destructor calls Release again later, so Release has to tolerate a second call.
        holder->func.Release();
    });
}

void PanelManager::OnTemplate(const std::string& name, const std::string& bundle,
                              const std::shared_ptr<engine::Object>& asset,
                              const binding::FunctionRef& func) {
    // A null asset, as passed for an empty list, also casts to null and ends in the same error.
    auto prefab = std::dynamic_pointer_cast<engine::Prefab>(asset);
    if (!prefab) {
        engine::log::Error("CreatePanel: " + bundle + " has no object template " + name);
        return;
    }
    // This failure is logged, not thrown as in CreatePanel, whose caller may have returned long
    // ago.
    engine::Transform* root = Parent();
    if (!root) {
        engine::log::Error(std::string("CreatePanel: the scene object tagged \"") + kParentTag +
                           "\" is gone; " + name + " is not made");
        return;
    }
    engine::GameObject* go = engine::Instantiate(*prefab);
    if (!go)
        return;
    go->SetName(name);
    go->SetLayer(kDefaultLayer);
    go->transform()->SetParent(root);
    go->transform()->SetLocalScale(glm::vec3(1.0f));
    go->transform()->SetLocalPosition(glm::vec3(0.0f));
    // Added before func runs, so the script receives an object that is already named, placed and
    // fitted with its LuaBehaviour.
    go->AddComponent<LuaBehaviour>();
    if (func.Live())
        binding::GuardScriptCall("PanelManager.CreatePanel " + name, [&] { func.Call(go); });
    // Logged for each panel made, at warning level although nothing failed.
    engine::log::Warning("CreatePanel::>> " + name + " " + prefab->Name() + " (Engine.Prefab)");
}

void PanelManager::ClosePanel(const std::string& name) {
    engine::Transform* root = Parent();
    if (!root)
        return;
    // The suffix is added only here: a panel created as "LoginPanel" is closed with "Login". If
    // there is no such child, nothing happens.
    if (engine::Transform* panel = DirectChild(*root, name + "Panel"))
        engine::Destroy(panel->gameObject());
}

} // namespace hall
