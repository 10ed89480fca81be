/*
 * Walks the loaded scenes from their root objects down and builds one JSON tree of nested objects,
 * with the screen size beside it so the rectangles can be read against it. DumpScene handles the
 * scenes and roots, and DumpObject recurses through the transforms. ObjectPath works the other
 * way, from an object up to its root.
 */
#include "engine/render/SceneDump.h"

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

#include <nlohmann/json.hpp>

namespace engine {

namespace {

nlohmann::json DumpObject(const GameObject& go) {
    nlohmann::json out;
    out["name"] = go.Name();
    out["active"] = go.ActiveSelf();
    out["activeInHierarchy"] = go.ActiveInHierarchy();
    nlohmann::json components = nlohmann::json::array();
    for (Component* c : go.Components()) {
        nlohmann::json entry{{"type", c->TypeName()}, {"enabled", c->Enabled()}};
        if (auto* text = dynamic_cast<const Text*>(c))
            entry["text"] = text->text;
        components.push_back(std::move(entry));
    }
    out["components"] = std::move(components);
    // The "rect" key is left out, not written as null, when no canvas is at or above the object or
    // no rectangle comes back, so readers must test for it.
    if (FindCanvas(go)) {
        if (auto rect = ComputeScreenRect(go)) {
            glm::vec2 size = rect->Size();
            out["rect"] = {{"x", rect->min.x}, {"y", rect->min.y}, {"width", size.x}, {"height", size.y}};
        }
    }
    nlohmann::json children = nlohmann::json::array();
    for (Transform* child : go.transform()->Children())
        children.push_back(DumpObject(*child->gameObject()));
    out["children"] = std::move(children);
    return out;
}

} // namespace

nlohmann::json DumpScene(const SceneManager& scenes) {
    nlohmann::json out;
    out["screen"] = {{"width", Screen::Width()}, {"height", Screen::Height()}};
    nlohmann::json list = nlohmann::json::array();
    for (Scene* scene : scenes.LoadedScenes()) {
        nlohmann::json objects = nlohmann::json::array();
        for (GameObject* root : scene->RootObjects())
            objects.push_back(DumpObject(*root));
        list.push_back({{"name", scene->Name()}, {"objects", std::move(objects)}});
    }
    out["scenes"] = std::move(list);
    return out;
}

std::string ObjectPath(const GameObject& object) {
    std::string path = object.Name();
    // Prepends each parent's name in turn: for C under B under A the path grows from C to B/C to
    // A/B/C. Names are not escaped, so one that holds a slash reads as two levels.
    for (Transform* t = object.transform()->Parent(); t; t = t->Parent())
        path = t->gameObject()->Name() + "/" + path;
    return path;
}

} // namespace engine
