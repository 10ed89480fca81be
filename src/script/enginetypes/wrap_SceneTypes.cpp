// Script registration of the scene classes (module "Engine"): Object, GameObject, Component,
// Transform and RectTransform. Engine objects travel borrowed: a script holding a destroyed one gets
// a clear error when it touches it.

#include "binding/Binding.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/ui/RectTransform.h"
#include "script/enginetypes/ComponentQuery.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/ScriptType.h"
#include "script/enginetypes/ValueTables.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hall::enginetypes {

namespace {

// --- Object ---
std::string ObjectName(const engine::Object& self) {
    return self.Name();
}
void SetObjectName(engine::Object& self, std::string name) {
    self.SetName(std::move(name));
}

// Declared ahead of its definition because the Object table below takes its address.
// Object.Destroy and GameObject.Destroy are this same function.
void Destroy(engine::Object* object, std::optional<double> delaySeconds);
void DontDestroyOnLoad(engine::Object* object) {
    // Accepts either a game object or one of its components, and a component stands for the object
    // that carries it. A dynamic_cast of null gives null, so a nil argument runs through both
    // casts and reaches the throw below.
    auto* go = dynamic_cast<engine::GameObject*>(object);
    if (!go) {
        auto* component = dynamic_cast<engine::Component*>(object);
        go = component ? component->gameObject() : nullptr;
    }
    // Three cases end here: a nil argument, an Object that is neither a game object nor a
    // component, and a component that has no game object.
    if (!go)
        throw std::invalid_argument("DontDestroyOnLoad: a scene object or component expected");
    engine::DontDestroyOnLoad(go);
}
// Scripts get the id as a double, which is exact for whole numbers up to 2^53 in size, so ids
// within that range can be compared for equality.
double InstanceId(const engine::Object& self) {
    return static_cast<double>(self.InstanceId());
}

using ObjectB = binding::ClassBuilder<engine::Object>;
// These members are inherited by GameObject, Component and the types below them, which name Object
// as their base at registration; that is why `name` is missing from their own tables.
const binding::Member kObjectMembers[] = {
    ObjectB::Property<&ObjectName, &SetObjectName>("name"),
    ObjectB::Method<&InstanceId>("GetInstanceID"),
    ObjectB::Static<&Destroy>("Destroy"),
    ObjectB::Static<&DontDestroyOnLoad>("DontDestroyOnLoad"),
};

// --- GameObject ---
std::string Tag(const engine::GameObject& self) {
    return self.Tag();
}
void SetTag(engine::GameObject& self, std::string tag) {
    self.SetTag(std::move(tag));
}
// Lookups by type accept a name or a Type; a base class finds derived components (ComponentQuery).
engine::Component* FirstOf(const engine::GameObject& go, const ComponentQuery& query) {
    // The lambda holds the query by reference, so it may be called only while this function runs.
    // The by-name and by-type lookups, and the walk up the parents, all end here.
    return go.FindComponent([&query](const engine::Component& c) { return query.Matches(c); });
}
// The ByName and ByType variants differ only in their parameter type, which lets the binding
// choose between them from the script's argument. Both pass their query on as the common
// ComponentQuery.
engine::Component* GetComponentByName(const engine::GameObject& self, ComponentQueryByName query) {
    return FirstOf(self, query);
}
engine::Component* GetComponentByType(const engine::GameObject& self, ComponentQueryByType query) {
    return FirstOf(self, query);
}
engine::Component* AddComponentByName(engine::GameObject& self, std::string_view typeName) {
    engine::Component* added = self.AddComponent(typeName);
    // An unknown type name comes back from the engine as null. Throwing here means that a script
    // gets either the new component or an error that names the type, and no nil to stumble over
    // later.
    if (!added)
        throw std::invalid_argument("AddComponent: no component type named '" + std::string(typeName) + "'");
    return added;
}
engine::Component* AddComponentByType(engine::GameObject& self, const ScriptType& type) {
    // A Type is reduced to its name, so both forms take one path and give the same error for a
    // type that cannot be added.
    return AddComponentByName(self, type.name);
}
/// Depth first, this object first; inactive objects only when asked.
void Collect(const engine::GameObject& go, const ComponentQuery& query, bool includeInactive, bool firstOnly,
             std::vector<engine::Component*>& out) {
    // Returning here skips the whole subtree and not just this object's components. It applies to
    // the starting object too: a search from an inactive object finds nothing unless
    // includeInactive is set.
    if (!includeInactive && !go.ActiveInHierarchy())
        return;
    for (engine::Component* c : go.Components()) {
        // Tested before each component, so a first-only search stops as soon as `out` has an
        // entry. If the second of three components matches, the third is not examined and the
        // children are not visited.
        if (firstOnly && !out.empty())
            return;
        // Components already marked for destruction are passed over, so a search does not hand a
        // script something that is about to vanish. Null entries are skipped as well.
        if (c && !c->IsDestroyPending() && query.Matches(*c))
            out.push_back(c);
    }
    const engine::Transform* t = go.transform();
    // `out` is shared by the whole recursion, so a match deep in the first child also ends this
    // loop at every level above. The condition is checked before each child and covers a match on
    // the last component, where the loop above simply runs out.
    for (std::size_t i = 0; i < t->ChildCount() && !(firstOnly && !out.empty()); ++i)
        Collect(*t->GetChild(i)->gameObject(), query, includeInactive, firstOnly, out);
}
engine::Component* InChildren(const engine::GameObject& self, const ComponentQuery& query,
                              std::optional<bool> includeInactive) {
    std::vector<engine::Component*> found;
    // With firstOnly set, `found` ends up with at most one entry: the first match in depth-first
    // order, which may sit on this object itself. Leaving out includeInactive means false.
    Collect(self, query, includeInactive.value_or(false), true, found);
    return found.empty() ? nullptr : found.front();
}
engine::Component* InChildrenByName(const engine::GameObject& self, ComponentQueryByName query,
                                    std::optional<bool> includeInactive) {
    return InChildren(self, query, includeInactive);
}
engine::Component* InChildrenByType(const engine::GameObject& self, ComponentQueryByType query,
                                    std::optional<bool> includeInactive) {
    return InChildren(self, query, includeInactive);
}
// The same walk without the early stop. The result is in depth-first order, with this object's own
// components ahead of those of its descendants.
std::vector<engine::Component*> AllInChildren(const engine::GameObject& self, const ComponentQuery& query,
                                              std::optional<bool> includeInactive) {
    std::vector<engine::Component*> found;
    Collect(self, query, includeInactive.value_or(false), false, found);
    return found;
}
std::vector<engine::Component*> AllInChildrenByName(const engine::GameObject& self,
                                                    ComponentQueryByName query,
                                                    std::optional<bool> includeInactive) {
    return AllInChildren(self, query, includeInactive);
}
std::vector<engine::Component*> AllInChildrenByType(const engine::GameObject& self,
                                                    ComponentQueryByType query,
                                                    std::optional<bool> includeInactive) {
    return AllInChildren(self, query, includeInactive);
}
/// This object first, then each parent in turn.
engine::Component* InParent(const engine::GameObject& self, const ComponentQuery& query) {
    // The walk ends after the root, whose Parent() is null. Unlike the search downwards, it makes
    // no test of active state here and takes no includeInactive argument.
    for (const engine::Transform* t = self.transform(); t; t = t->Parent())
        if (engine::Component* found = FirstOf(*t->gameObject(), query))
            return found;
    return nullptr;
}
engine::Component* InParentByName(const engine::GameObject& self, ComponentQueryByName query) {
    return InParent(self, query);
}
engine::Component* InParentByType(const engine::GameObject& self, ComponentQueryByType query) {
    return InParent(self, query);
}
// Applies the same filter as Collect, but to this one object. Matches keep the order of
// Components(), and no match gives an empty list.
std::vector<engine::Component*> AllOf(const engine::GameObject& self, const ComponentQuery& query) {
    std::vector<engine::Component*> found;
    for (engine::Component* c : self.Components())
        if (c && !c->IsDestroyPending() && query.Matches(*c))
            found.push_back(c);
    return found;
}
std::vector<engine::Component*> ComponentsByName(const engine::GameObject& self, ComponentQueryByName query) {
    return AllOf(self, query);
}
std::vector<engine::Component*> ComponentsByType(const engine::GameObject& self, ComponentQueryByType query) {
    return AllOf(self, query);
}
engine::GameObject* Find(std::string_view nameOrPath) {
    return engine::GameObject::Find(nameOrPath);
}
engine::GameObject* FindWithTag(std::string_view tag) {
    return engine::GameObject::FindWithTag(tag);
}
std::vector<engine::GameObject*> FindGameObjectsWithTag(std::string_view tag) {
    return engine::GameObject::FindGameObjectsWithTag(tag);
}
/// GameObject.New(name?): a new active object at the root of the active scene.
engine::GameObject* NewGameObject(std::optional<std::string> name) {
    // Checked before creating, because a new object is placed in the active scene and there is
    // none without a scene manager.
    if (!engine::CurrentScenes())
        throw std::runtime_error("no engine is running");
    // The default name is used only when the argument is left out; an empty string counts as a
    // name and is passed on.
    return engine::GameObject::Create(name.value_or("GameObject"));
}
void Destroy(engine::Object* object, std::optional<double> delaySeconds) {
    // A nil argument is an error, not a silent no-op, so a mistaken reference shows up at the call
    // that made it.
    if (!object)
        throw std::invalid_argument("Destroy: the object is nil");
    // Leaving out the delay means 0 seconds.
    engine::Destroy(object, delaySeconds.value_or(0));
}
// Copies an object that is already in the scene; the overload below starts from a prefab. Scripts
// call both as Instantiate, and the type of the first argument decides.
engine::GameObject* InstantiateObject(engine::GameObject& original, engine::Transform* parent) {
    return engine::Instantiate(original, parent);
}
// The prefab is taken as a shared pointer by value, so it stays alive until the copy has been
// made, whatever else lets go of it meanwhile.
engine::GameObject* InstantiatePrefab(std::shared_ptr<engine::Prefab> prefab, engine::Transform* parent) {
    // Must come before the dereference below: an empty shared pointer has no prefab to copy.
    if (!prefab)
        throw std::invalid_argument("Instantiate: the template is nil");
    return engine::Instantiate(*prefab, parent);
}

using GameObjectB = binding::ClassBuilder<engine::GameObject>;
// Entries with the same script name are overloads told apart by their arguments. GetComponents has
// three: without arguments it is the engine's own list, and with a name or a Type it is filtered
// by AllOf.
const binding::Member kGameObjectMembers[] = {
    GameObjectB::Property<&Tag, &SetTag>("tag"),
    GameObjectB::Property<&engine::GameObject::Layer, &engine::GameObject::SetLayer>("layer"),
    GameObjectB::ReadOnly<&engine::GameObject::ActiveSelf>("activeSelf"),
    GameObjectB::ReadOnly<&engine::GameObject::ActiveInHierarchy>("activeInHierarchy"),
    GameObjectB::Method<&engine::GameObject::SetActive>("SetActive"),
    GameObjectB::ReadOnly<&engine::GameObject::transform>("transform"),
    GameObjectB::Method<&GetComponentByName>("GetComponent"),
    GameObjectB::Method<&GetComponentByType>("GetComponent"),
    GameObjectB::Method<&InChildrenByName>("GetComponentInChildren"),
    GameObjectB::Method<&InChildrenByType>("GetComponentInChildren"),
    GameObjectB::Method<&AllInChildrenByName>("GetComponentsInChildren"),
    GameObjectB::Method<&AllInChildrenByType>("GetComponentsInChildren"),
    GameObjectB::Method<&engine::GameObject::Components>("GetComponents"),
    GameObjectB::Method<&ComponentsByName>("GetComponents"),
    GameObjectB::Method<&ComponentsByType>("GetComponents"),
    GameObjectB::Method<&InParentByName>("GetComponentInParent"),
    GameObjectB::Method<&InParentByType>("GetComponentInParent"),
    GameObjectB::Method<&AddComponentByName>("AddComponent"),
    GameObjectB::Method<&AddComponentByType>("AddComponent"),
    GameObjectB::Method<&engine::GameObject::CompareTag>("CompareTag"),
    GameObjectB::Static<&NewGameObject>("New"),
    GameObjectB::Static<&Find>("Find"),
    GameObjectB::Static<&FindWithTag>("FindWithTag"),
    GameObjectB::Static<&FindGameObjectsWithTag>("FindGameObjectsWithTag"),
    GameObjectB::Static<&Destroy>("Destroy"),
    GameObjectB::Static<&InstantiateObject>("Instantiate"),
    GameObjectB::Static<&InstantiatePrefab>("Instantiate"),
};

// --- Component ---
// The same lookups through a component's object; a component without one finds nothing.
engine::Component* ComponentOf(const engine::Component& self, ComponentQueryByName query) {
    // A component can lack a game object, so the pointer is tested before it is dereferenced; the
    // wrappers below follow the same pattern. The search covers the whole object, so the component
    // itself can be the result.
    return self.gameObject() ? FirstOf(*self.gameObject(), query) : nullptr;
}
engine::Component* ComponentOfType(const engine::Component& self, ComponentQueryByType query) {
    return self.gameObject() ? FirstOf(*self.gameObject(), query) : nullptr;
}
// The search starts at the component's own object and not at its children, so a component on the
// same object is found before one further down.
engine::Component* ComponentInChildren(const engine::Component& self, ComponentQueryByName query,
                                       std::optional<bool> includeInactive) {
    return self.gameObject() ? InChildren(*self.gameObject(), query, includeInactive) : nullptr;
}
engine::Component* ComponentInChildrenOfType(const engine::Component& self, ComponentQueryByType query,
                                             std::optional<bool> includeInactive) {
    return self.gameObject() ? InChildren(*self.gameObject(), query, includeInactive) : nullptr;
}
// Begins at the component's own object and then climbs, so a match beside the component wins over
// one on a parent.
engine::Component* ComponentInParent(const engine::Component& self, ComponentQueryByName query) {
    return self.gameObject() ? InParent(*self.gameObject(), query) : nullptr;
}
engine::Component* ComponentInParentOfType(const engine::Component& self, ComponentQueryByType query) {
    return self.gameObject() ? InParent(*self.gameObject(), query) : nullptr;
}
// Without an object the result is an empty list and not nil, so a script can loop over it without
// a check. The other list lookups of a component do the same.
std::vector<engine::Component*> ComponentsOf(const engine::Component& self, ComponentQueryByName query) {
    return self.gameObject() ? AllOf(*self.gameObject(), query) : std::vector<engine::Component*>();
}
std::vector<engine::Component*> ComponentsOfType(const engine::Component& self, ComponentQueryByType query) {
    return self.gameObject() ? AllOf(*self.gameObject(), query) : std::vector<engine::Component*>();
}
std::vector<engine::Component*> ComponentsInChildren(const engine::Component& self,
                                                     ComponentQueryByName query,
                                                     std::optional<bool> includeInactive) {
    return self.gameObject() ? AllInChildren(*self.gameObject(), query, includeInactive)
                             : std::vector<engine::Component*>();
}
std::vector<engine::Component*> ComponentsInChildrenOfType(const engine::Component& self,
                                                           ComponentQueryByType query,
                                                           std::optional<bool> includeInactive) {
    return self.gameObject() ? AllInChildren(*self.gameObject(), query, includeInactive)
                             : std::vector<engine::Component*>();
}
// A component without an object matches no tag, not even an empty one: the && stops before the
// comparison.
bool ComponentCompareTag(const engine::Component& self, std::string_view tag) {
    return self.gameObject() && self.gameObject()->CompareTag(tag);
}
// Gives an empty string when there is no object, so scripts can read `tag` without an error in
// that state.
std::string ComponentTag(const engine::Component& self) {
    return self.gameObject() ? self.gameObject()->Tag() : std::string();
}

using ComponentB = binding::ClassBuilder<engine::Component>;
// Repeats the lookup names of GameObject, so scripts can call them on either. AddComponent, Find
// and Instantiate are not repeated and are reached through `gameObject` or the GameObject class.
const binding::Member kComponentMembers[] = {
    ComponentB::ReadOnly<&engine::Component::gameObject>("gameObject"),
    ComponentB::ReadOnly<&engine::Component::transform>("transform"),
    ComponentB::Property<&engine::Component::Enabled, &engine::Component::SetEnabled>("enabled"),
    ComponentB::ReadOnly<&engine::Component::IsActiveAndEnabled>("isActiveAndEnabled"),
    ComponentB::Method<&ComponentOf>("GetComponent"),
    ComponentB::Method<&ComponentOfType>("GetComponent"),
    ComponentB::Method<&ComponentInChildren>("GetComponentInChildren"),
    ComponentB::Method<&ComponentInChildrenOfType>("GetComponentInChildren"),
    ComponentB::Method<&ComponentInParent>("GetComponentInParent"),
    ComponentB::Method<&ComponentInParentOfType>("GetComponentInParent"),
    ComponentB::Method<&ComponentsOf>("GetComponents"),
    ComponentB::Method<&ComponentsOfType>("GetComponents"),
    ComponentB::Method<&ComponentsInChildren>("GetComponentsInChildren"),
    ComponentB::Method<&ComponentsInChildrenOfType>("GetComponentsInChildren"),
    ComponentB::Method<&ComponentCompareTag>("CompareTag"),
    ComponentB::ReadOnly<&ComponentTag>("tag"),
};

// --- Transform ---
void SetParentProperty(engine::Transform& self, engine::Transform* parent) {
    // A property assignment carries one value, so the engine's default decides what happens to the
    // world position, and the result of the call is dropped. A script that needs to choose, or to
    // know the outcome, calls the SetParent method instead.
    self.SetParent(parent);
}
// Leaving out the third argument means true: the transform keeps its place in the world and its
// local values are adjusted. False keeps the local values, so the object moves with its new
// parent.
bool SetParent(engine::Transform& self, engine::Transform* parent, std::optional<bool> worldPositionStays) {
    return self.SetParent(parent, worldPositionStays.value_or(true));
}
engine::Transform* GetChild(const engine::Transform& self, int index) {
    // The range is checked here so that a script gets a message with both numbers. With three
    // children, 0 to 2 are valid; 3 and -1 throw. After this test the cast to an unsigned type
    // below cannot change the value.
    if (index < 0 || static_cast<std::size_t>(index) >= self.ChildCount())
        throw std::out_of_range("GetChild: index " + std::to_string(index) + " out of range (childCount " +
                                std::to_string(self.ChildCount()) + ")");
    return self.GetChild(static_cast<std::size_t>(index));
}
engine::Transform* FindChild(const engine::Transform& self, std::string_view path) {
    return self.Find(path);
}
int ChildCount(const engine::Transform& self) {
    return static_cast<int>(self.ChildCount());
}
void Translate(engine::Transform& self, const glm::vec3& offset) {
    self.Translate(offset);
}
void Rotate(engine::Transform& self, const glm::vec3& eulerDegrees) {
    self.Rotate(eulerDegrees);
}
// Bound under the same script name as Rotate above: one vector means Euler angles, a vector and a
// number mean a turn about that axis. Both forms take degrees.
void RotateAbout(engine::Transform& self, const glm::vec3& axis, float degrees) {
    self.Rotate(axis, degrees);
}
// Without an up vector, the positive y axis (0, 1, 0) is used.
void LookAt(engine::Transform& self, const glm::vec3& target, std::optional<glm::vec3> worldUp) {
    self.LookAt(target, worldUp.value_or(glm::vec3(0.0f, 1.0f, 0.0f)));
}
void LookAtTransform(engine::Transform& self, const engine::Transform& target,
                     std::optional<glm::vec3> worldUp) {
    // Reads the target's world position once, at the time of the call. The transform does not
    // follow the target afterwards, so a script that tracks something calls this again as it
    // moves.
    LookAt(self, target.Position(), worldUp);
}
// Scripts work with QuaternionValue, a wrapper around the engine's quaternion in its field q. The
// two rotation getters wrap on the way out, and the two setters unwrap on the way in.
QuaternionValue Rotation(const engine::Transform& self) {
    return {self.Rotation()};
}
void SetRotation(engine::Transform& self, const QuaternionValue& rotation) {
    self.SetRotation(rotation.q);
}
QuaternionValue LocalRotation(const engine::Transform& self) {
    return {self.LocalRotation()};
}
void SetLocalRotation(engine::Transform& self, const QuaternionValue& rotation) {
    self.SetLocalRotation(rotation.q);
}
int SiblingIndex(const engine::Transform& self) {
    return static_cast<int>(self.GetSiblingIndex());
}
// Negative values must be raised to 0 before the cast: -3 becomes 0 and lands at the front,
// whereas casting -3 directly would give a huge unsigned number and land at the back.
void SetSiblingIndex(engine::Transform& self, int index) {
    // Past either end lands at that end, as scripts moving an item "to the back" expect.
    self.SetSiblingIndex(static_cast<std::size_t>(std::max(index, 0)));
}
// A transform counts as a child of itself, so this is true when both are the same; the engine's
// own test is asked only for a different ancestor. Nil gives false.
bool IsChildOf(const engine::Transform& self, const engine::Transform* ancestor) {
    return ancestor && (&self == ancestor || self.IsChildOf(ancestor));
}

using TransformB = binding::ClassBuilder<engine::Transform>;
// Rotation is offered in two forms, as a quaternion and as Euler angles, in world and local space.
// The directions, lossyScale and root are read-only, as they follow from the transform and its
// parents.
const binding::Member kTransformMembers[] = {
    TransformB::Property<&engine::Transform::Position, &engine::Transform::SetPosition>("position"),
    TransformB::Property<&engine::Transform::LocalPosition, &engine::Transform::SetLocalPosition>(
        "localPosition"),
    TransformB::Property<&engine::Transform::LocalScale, &engine::Transform::SetLocalScale>("localScale"),
    TransformB::Property<&engine::Transform::EulerAngles, &engine::Transform::SetEulerAngles>("eulerAngles"),
    TransformB::Property<&engine::Transform::LocalEulerAngles, &engine::Transform::SetLocalEulerAngles>(
        "localEulerAngles"),
    TransformB::Property<&engine::Transform::Parent, &SetParentProperty>("parent"),
    TransformB::ReadOnly<&ChildCount>("childCount"),
    TransformB::Method<&FindChild>("Find"),
    TransformB::Method<&GetChild>("GetChild"),
    TransformB::Method<&SetParent>("SetParent"),
    TransformB::Method<&Translate>("Translate"),
    TransformB::Method<&Rotate>("Rotate"),
    TransformB::Method<&RotateAbout>("Rotate"),
    TransformB::Property<&Rotation, &SetRotation>("rotation"),
    TransformB::Property<&LocalRotation, &SetLocalRotation>("localRotation"),
    TransformB::ReadOnly<&engine::Transform::LossyScale>("lossyScale"),
    TransformB::ReadOnly<&engine::Transform::Forward>("forward"),
    TransformB::ReadOnly<&engine::Transform::Right>("right"),
    TransformB::ReadOnly<&engine::Transform::Up>("up"),
    TransformB::ReadOnly<&engine::Transform::Root>("root"),
    TransformB::Method<&engine::Transform::TransformPoint>("TransformPoint"),
    TransformB::Method<&engine::Transform::InverseTransformPoint>("InverseTransformPoint"),
    TransformB::Method<&engine::Transform::TransformDirection>("TransformDirection"),
    TransformB::Method<&LookAt>("LookAt"),
    TransformB::Method<&LookAtTransform>("LookAt"),
    TransformB::Method<&IsChildOf>("IsChildOf"),
    TransformB::Method<&SiblingIndex>("GetSiblingIndex"),
    TransformB::Method<&SetSiblingIndex>("SetSiblingIndex"),
    TransformB::Method<&engine::Transform::SetAsFirstSibling>("SetAsFirstSibling"),
    TransformB::Method<&engine::Transform::SetAsLastSibling>("SetAsLastSibling"),
};

// --- RectTransform ---
/// The local rectangle as Engine.Rect's fields: x, y at the lower-left corner (pivot at 0).
RectValue LocalRect(const engine::RectTransform& self) {
    // The engine keeps two corners, while scripts expect a corner and a size. A rectangle of 100
    // by 50 with its pivot in the centre has its minimum at (-50, -25) and becomes {-50, -25, 100,
    // 50}.
    const engine::UiRect r = self.Rect();
    return {r.min.x, r.min.y, r.Size().x, r.Size().y};
}
using RectB = binding::ClassBuilder<engine::RectTransform>;
// sizeDelta, the anchors and the pivot are plain data members, bound directly for reading and
// writing. The anchored position and the two offsets go through getter and setter functions.
const binding::Member kRectMembers[] = {
    RectB::Property<&engine::RectTransform::AnchoredPosition, &engine::RectTransform::SetAnchoredPosition>(
        "anchoredPosition"),
    RectB::Property<&engine::RectTransform::sizeDelta>("sizeDelta"),
    RectB::Property<&engine::RectTransform::anchorMin>("anchorMin"),
    RectB::Property<&engine::RectTransform::anchorMax>("anchorMax"),
    RectB::Property<&engine::RectTransform::pivot>("pivot"),
    RectB::Property<&engine::RectTransform::OffsetMin, &engine::RectTransform::SetOffsetMin>("offsetMin"),
    RectB::Property<&engine::RectTransform::OffsetMax, &engine::RectTransform::SetOffsetMax>("offsetMax"),
    RectB::ReadOnly<&LocalRect>("rect"),
    RectB::Method<&engine::RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors"),
};

} // namespace

// Base classes are registered before the classes that name them: Object, then GameObject and
// Component, then the two transforms.
void OpenSceneTypes(binding::State& state) {
    // The guard lets Object be registered already when this runs, so it is not registered twice;
    // GameObject and Component need it as their base either way.
    if (!IsRegistered<engine::Object>(state))
        state.Register(ObjectB::Describe(kModule, "Object", kObjectMembers));
    state.Register(GameObjectB::Describe<engine::Object>(kModule, "GameObject", kGameObjectMembers));
    state.Register(ComponentB::Describe<engine::Object>(kModule, "Component", kComponentMembers));
    state.Register(TransformB::Describe<engine::Component>(kModule, "Transform", kTransformMembers));
    // Its base for scripts is Component and not Transform, so position, parent and the other
    // Transform members are not inherited by a RectTransform; scripts reach them through
    // `transform`.
    state.Register(RectB::Describe<engine::Component>(kModule, "RectTransform", kRectMembers));
    // Prefab gets the same guard as Object. It adds no members but has to be a known type, because
    // scripts pass prefabs to Instantiate; `name` and the other Object members come from its base.
    if (!IsRegistered<engine::Prefab>(state))
        state.Register(binding::ClassBuilder<engine::Prefab>::Describe<engine::Object>(
            kModule, "Prefab", std::span<const binding::Member>()));
}

} // namespace hall::enginetypes
