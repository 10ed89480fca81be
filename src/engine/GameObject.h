#pragma once
// A scene object: a name, a tag, a layer, the active flag, a Transform and a list of components.
// Objects are created and owned by the engine (GameObject::Create, Instantiate, scene loading) and freed
// by Destroy at the end of a frame or when their scene unloads; hold Handle<GameObject> across frames.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Engine;
class Scene;

class GameObject final : public Object {
public:
    /// A new, empty, active root object in the current engine's active scene.
    static GameObject* Create(std::string name = "GameObject");
    /// First active object with this name, or with this path of names from a root ("Canvas/Panel").
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

    Engine& engine() const { return *m_engine; }
    Transform* transform() const { return m_transform; }
    /// The scene holding this object's root.
    Scene* GetScene() const;

    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }
    int Layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const;
    /// Delivers Awake/OnEnable or OnDisable at once to every component whose state changes.
    void SetActive(bool active);
    bool IsDestroyPending() const { return m_destroyPending; }

    /// Adds a component; its Awake (then OnEnable) runs before this returns when the object is active.
    /// Returns null (with an error line) when the object is being destroyed.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
        static_assert(!std::is_same_v<T, Transform>, "every object already has its Transform");
        return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...), true));
    }
    /// Adds a component by its registry name; null (with an error line) when the name is unknown.
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_components) {
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->m_destroyed) {
                return typed;
            }
        }
        return nullptr;
    }
    /// By registry name (or C++ type name for unregistered types).
    Component* GetComponent(std::string_view typeName) const;
    /// The first component, in the order they were added, that `matches` accepts.
    template <class Pred>
    Component* FindComponent(Pred&& matches) const {
        for (const auto& c : m_components) {
            if (!c->m_destroyed && matches(static_cast<const Component&>(*c))) {
                return c.get();
            }
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : m_components) {
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->m_destroyed) {
                found.push_back(typed);
            }
        }
        return found;
    }

    /// This object first, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) {
            return nullptr;
        }
        if (T* own = GetComponent<T>()) {
            return own;
        }
        for (Transform* child : m_transform->Children()) {
            if (T* found = child->gameObject()->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectInChildren(found, includeInactive);
        return found;
    }

    /// This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (Transform* t = m_transform; t; t = t->Parent()) {
            if (T* found = t->gameObject()->GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    /// Every component in order (the Transform first), including those pending destruction.
    std::vector<Component*> Components() const;

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend class SceneManager;
    friend class SceneBuilder;

    GameObject(Engine& engine, std::string name);
    Component* Attach(std::unique_ptr<Component> component, bool runLifecycle);

    template <class T>
    void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) {
            return;
        }
        for (T* c : GetComponents<T>()) {
            found.push_back(c);
        }
        for (Transform* child : m_transform->Children()) {
            child->gameObject()->CollectInChildren(found, includeInactive);
        }
    }

    Engine* m_engine;
    Transform* m_transform = nullptr; // m_components[0]
    std::vector<std::unique_ptr<Component>> m_components;
    Scene* m_scene = nullptr; // meaningful on roots; children belong to their root's scene
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_destroyPending = false;
    bool m_destroying = false;
};

} // namespace engine
