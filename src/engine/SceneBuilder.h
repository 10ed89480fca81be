#pragma once
// Builds live objects from scene files and templates, and copies live object trees.
//
// Scene file (<engine data path>/scenes/<name>.json):
//   {
//     "name": "Main",                          optional, informative
//     "templates": { "Coin": {object}, ... },  optional; templates that fields of this file name
//     "objects": [ {object}, ... ]             the root objects, in order
//   }
// Object (also the whole document of a template, an engine::Prefab):
//   {
//     "name": "Panel",            default "GameObject"
//     "id": "panel",              optional, unique in the file: target of references
//     "tag": "Untagged", "layer": 0, "active": true,
//     "transform": { "position": [x, y, z], "rotation": [x, y, z, w] or {"euler": [x, y, z]} (degrees),
//                    "scale": [x, y, z] },
//     "components": [ { "type": "Slider", "enabled": true, "fields": { "value": 0.5, ... } }, ... ],
//     "children": [ {object}, ... ],
//     "templates": { ... }        template documents only: templates that the template's fields name
//   }
// Field values by field type: numbers, true/false, texts, vectors [x, y(, z(, w))], rotations as above,
// colours [r, g, b(, a)] or "#RRGGBB(AA)", arrays [...], and
//   object reference  {"ref": "<id>"} or {"ref": "Canvas/Panel"} (a path of names from a root of the
//                     scene; in a template, from the template's root, "." being the root itself);
//                     a component field takes the component of its type on that object
//   template          {"template": "Coin"} (from "templates" of the file, then from the registry's
//                     template resolver: the asset bundles) or {"template": {object}} inline
//   null              clears a reference.
// Errors (unknown component type, wrong value shape, missing reference) are logged with the file and the
// object's path; that component or field is skipped and the rest of the file loads.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Prefab;
class Scene;
class Transform;

class SceneBuilder {
public:
    /// Builds the "objects" of a scene document as roots of the scene, then runs Awake/OnEnable.
    static std::vector<GameObject*> BuildScene(Engine& engine, Scene& scene, const nlohmann::json& document,
                                               const std::string& source);
    /// Builds a template's tree under parent (or as a root of the active scene); the root is named
    /// after the template with "(Clone)" appended.
    static GameObject* Instantiate(Engine& engine, const Prefab& prefab, Transform* parent);
    /// Copies a live tree (names, tags, layers, active flags, local transforms, registered components
    /// with their fields; references into the copied tree point at the copies).
    static GameObject* Copy(Engine& engine, const GameObject& original, Transform* parent);

    /// The builder's access to engine internals (defined in SceneBuilder.cpp).
    struct Access;
};

} // namespace engine
