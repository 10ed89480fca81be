/*
 * Holds a scene object's component list and passes what depends on the wider scene to the engine.
 * The static lookups go through the current engine and find nothing when there is none, while
 * Create throws. A component added by name is made by the registry and then goes through Attach,
 * as one made by the template does. Attach and SetActive change the object's own state first and
 * then ask the engine to refresh what the change affects.
 */
#include "engine/GameObject.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

#include <stdexcept>

namespace engine {

namespace {

Engine& CurrentEngine(const char* caller) {
    Engine* e = Engine::Current();
    if (!e) {
        throw std::logic_error(std::string(caller) + ": no engine exists");
    }
    return *e;
}

} // namespace

GameObject* GameObject::Create(std::string name) {
    return CurrentEngine("GameObject::Create").CreateGameObject(std::move(name));
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    Engine* e = Engine::Current();
    return e ? e->Scenes().Find(nameOrPath) : nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    Engine* e = Engine::Current();
    return e ? e->Scenes().FindWithTag(tag) : nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    Engine* e = Engine::Current();
    return e ? e->Scenes().FindGameObjectsWithTag(tag) : std::vector<GameObject*>{};
}

GameObject::GameObject(Engine& engine, std::string name) : m_engine(&engine) {
    SetName(std::move(name));
    auto transform = std::make_unique<Transform>();
    transform->m_gameObject = this;
    // The Transform does not pass through Attach, so its owner, awoken mark and type name are set
    // by hand here.
    transform->m_awoken = true;
    transform->m_typeName = "Transform";
    m_transform = transform.get();
    m_components.push_back(std::move(transform));
}

GameObject::~GameObject() {
    // Free components last-added first so a component may rely on those added before it.
    while (!m_components.empty()) {
        m_components.pop_back();
    }
}

Scene* GameObject::GetScene() const {
    const Transform* t = m_transform;
    while (t->Parent()) {
        t = t->Parent();
    }
    return t->gameObject()->m_scene;
}

// One inactive ancestor is enough: a child whose own flag is true still yields false under an
// inactive parent.
bool GameObject::ActiveInHierarchy() const {
    for (const Transform* t = m_transform; t; t = t->Parent()) {
        if (!t->gameObject()->m_activeSelf) {
            return false;
        }
    }
    return true;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    m_activeSelf = active;
    // The flag must already hold the new value here, since ActiveInHierarchy reads it.
    m_engine->RefreshTree(this);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    auto component = m_engine->Registry().Create(typeName, "AddComponent on \"" + Name() + "\"");
    if (!component) {
        return nullptr;
    }
    return Attach(std::move(component), true);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    return FindComponent([typeName](const Component& c) { return c.TypeName() == typeName; });
}

std::vector<Component*> GameObject::Components() const {
    std::vector<Component*> all;
    all.reserve(m_components.size());
    for (const auto& c : m_components) {
        all.push_back(c.get());
    }
    return all;
}

Component* GameObject::Attach(std::unique_ptr<Component> component, bool runLifecycle) {
    // On refusal the component is freed with the parameter that owns it, so the caller gets null
    // and nothing is left to clean up.
    if (m_destroying) {
        log::Error("AddComponent: \"" + Name() + "\" is being destroyed; " + component->TypeName() +
                   " is not added");
        return nullptr;
    }
    Component* raw = component.get();
    raw->m_gameObject = this;
    raw->SetName(Name());
    if (raw->m_typeName.empty()) {
        // typeid on the dereferenced pointer gives the most derived type, so components made by
        // the template overload find their registered name too; an unregistered type keeps its
        // empty name.
        if (const ComponentType* type = m_engine->Registry().Find(std::type_index(typeid(*raw)))) {
            raw->m_typeName = type->name;
        }
    }
    m_components.push_back(std::move(component));
    if (raw->ReceivesFrameCalls()) {
        m_engine->AddToFrameList(raw);
    }
    if (runLifecycle) {
        // Comes last because Awake may run inside; by then the component has its owner and can be
        // found through GetComponent.
        m_engine->RefreshComponent(raw);
    }
    return raw;
}

} // namespace engine
