#pragma once
// Util's scene-tree helpers: lookups below an object or its parent, clearing children, the vertical
// list layout, and the generic component helpers of host code.

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

#include <string_view>

namespace hall {

class UtilScene {
public:
    /// The object at the path subnode below go; null for a null go or a missing child.
    static engine::GameObject* Child(engine::GameObject* go, std::string_view subnode);
    static engine::GameObject* Child(engine::Transform* go, std::string_view subnode);
    /// The same search below go's parent; null for a null go or a root.
    static engine::GameObject* Peer(engine::GameObject* go, std::string_view subnode);
    static engine::GameObject* Peer(engine::Transform* go, std::string_view subnode);
    /// Destroys every child object, from the last to the first (at the end of the frame).
    static void ClearChild(engine::Transform* transform);
    /// Lays out go's active UI children as a vertical list of rows `height` high, the first centred
    /// half a row below the top, and makes go as high as its rows. Nothing without a UI rectangle.
    static void RefreshRectHeight(engine::GameObject* go, float height);

    /// Destroys every T on go and adds a fresh one; null for a null go.
    template <class T>
    static T* Add(engine::GameObject* go) {
        if (!go)
            return nullptr;
        for (T* old : go->GetComponents<T>())
            engine::Destroy(old);
        return go->AddComponent<T>();
    }
    template <class T>
    static T* Add(engine::Transform* transform) {
        return transform ? Add<T>(transform->gameObject()) : nullptr;
    }
    /// The T of the child at the path subnode; null when go or the child is missing.
    template <class T>
    static T* Get(engine::GameObject* go, std::string_view subnode) {
        engine::GameObject* child = Child(go, subnode);
        return child ? child->GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* Get(engine::Transform* go, std::string_view subnode) {
        return go ? Get<T>(go->gameObject(), subnode) : nullptr;
    }
    template <class T>
    static T* Get(engine::Component* component, std::string_view subnode) {
        return component ? Get<T>(component->gameObject(), subnode) : nullptr;
    }
};

} // namespace hall
