#pragma once
// PanelManager: the manager ("PanelManager") that makes UI panels from object templates in asset
// bundles under the UI root (the scene object tagged "GuiCamera"), binds each to its script through a
// LuaBehaviour, hands it to a script function and closes panels by name. Main thread only.

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "engine/Transform.h"

#include <string>

namespace hall {

class ResourceManager;

class PanelManager : public Manager {
public:
    /// The tag of the UI root that panels are made children of.
    static constexpr const char* kParentTag = "GuiCamera";
    /// The engine's layer named "Default".
    static constexpr int kDefaultLayer = 0;

    /// The UI root: looked up by tag when not known (or once the one known is destroyed); null when
    /// the scene has none.
    engine::Transform* Parent();

    /// Loads template `name` from bundle lower(ab) + ".assetbundle" and, once it arrives, makes the
    /// panel `name` under Parent with a LuaBehaviour and calls `func` with it. Nothing when Parent
    /// already has a child of that name. `func` is released after its one call and on every path
    /// that does not call it. Throws std::runtime_error without a UI root, ResourceError when the
    /// bundle name does not resolve.
    void CreatePanel(const std::string& ab, const std::string& name, binding::FunctionRef func);
    /// Destroys the direct child of Parent named name + "Panel", if there is one.
    void ClosePanel(const std::string& name);

    /// The direct child of `parent` with exactly this name, skipping children being destroyed.
    static engine::Transform* DirectChild(const engine::Transform& parent, const std::string& name);

private:
    void OnTemplate(const std::string& name, const std::string& bundle,
                    const std::shared_ptr<engine::Object>& asset, const binding::FunctionRef& func);

    engine::Handle<engine::Transform> parent;
};

} // namespace hall
