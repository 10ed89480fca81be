// Script registration of physics (module "Engine"): Physics queries and settings, Ray, RaycastHit,
// Bounds, the colliders and the rigid body. A hit refers to its collider by handle, so a script that
// keeps a hit past the collider's destruction reads nil instead of freed memory.

#include "binding/Binding.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Object.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace hall::enginetypes {

namespace {

/// What a ray hit, as scripts hold it.
struct ScriptRaycastHit {
    // A handle and not a pointer, so every reader has to call Get() and deal with a null answer
    // once the collider is gone.
    engine::Handle<engine::Collider> collider;
    // Point, normal and distance are plain copies taken when the ray was cast. They stay readable
    // after the collider has been destroyed.
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;

    static ScriptRaycastHit From(const engine::RaycastHit& hit) {
        // The values are matched to the fields by position, so a change in the order of the fields
        // above must be repeated here.
        return {hit.collider, hit.point, hit.normal, hit.distance};
    }
};

engine::Collider* HitCollider(const ScriptRaycastHit& hit) {
    return hit.collider.Get();
}
engine::Transform* HitTransform(const ScriptRaycastHit& hit) {
    // The transform is not stored in the hit but looked up through the collider on each read, so a
    // dead handle gives null here instead of a call on a missing object.
    engine::Collider* c = hit.collider.Get();
    return c ? c->transform() : nullptr;
}
engine::GameObject* HitGameObject(const ScriptRaycastHit& hit) {
    engine::Collider* c = hit.collider.Get();
    return c ? c->gameObject() : nullptr;
}
// There are two ways to get null: the collider no longer exists, or it exists and has no body
// attached. As this is looked up at the time of reading, it shows the present attachment and not
// the one at the time of the cast.
engine::Rigidbody* HitRigidbody(const ScriptRaycastHit& hit) {
    engine::Collider* c = hit.collider.Get();
    return c ? c->attachedRigidbody() : nullptr;
}

using HitB = binding::ClassBuilder<ScriptRaycastHit>;
// What leads to live objects is read-only, while the copied numbers can be written; writing them
// changes only the script's hit record.
const binding::Member kHitMembers[] = {
    HitB::ReadOnly<&HitCollider>("collider"),
    HitB::ReadOnly<&HitTransform>("transform"),
    HitB::ReadOnly<&HitGameObject>("gameObject"),
    HitB::ReadOnly<&HitRigidbody>("rigidbody"),
    HitB::Property<&ScriptRaycastHit::point>("point"),
    HitB::Property<&ScriptRaycastHit::normal>("normal"),
    HitB::Property<&ScriptRaycastHit::distance>("distance"),
};

// --- Ray ---
using RayB = binding::ClassBuilder<engine::Ray>;
// The constructor takes both vectors, origin first and direction second; no form with fewer
// arguments is offered.
const binding::Member kRayMembers[] = {
    RayB::Constructor<glm::vec3, glm::vec3>(),
    RayB::Property<&engine::Ray::origin>("origin"),
    RayB::Property<&engine::Ray::direction>("direction"),
    RayB::Method<&engine::Ray::GetPoint>("GetPoint"),
};

// --- Bounds ---
glm::vec3 BoundsSize(const engine::Bounds& b) {
    // The small functions of this group give ClassBuilder free functions to bind and leave the
    // geometry itself to engine::Bounds.
    return b.Size();
}
glm::vec3 BoundsMin(const engine::Bounds& b) {
    return b.Min();
}
glm::vec3 BoundsMax(const engine::Bounds& b) {
    return b.Max();
}
bool BoundsContains(const engine::Bounds& b, const glm::vec3& p) {
    return b.Contains(p);
}
bool BoundsIntersects(const engine::Bounds& b, const engine::Bounds& other) {
    return b.Intersects(other);
}
using BoundsB = binding::ClassBuilder<engine::Bounds>;
// Scripts change a box through center and extents. Size, min and max are read through functions
// and have no setter, so assigning them is not offered.
const binding::Member kBoundsMembers[] = {
    BoundsB::Property<&engine::Bounds::center>("center"),
    BoundsB::Property<&engine::Bounds::extents>("extents"),
    BoundsB::ReadOnly<&BoundsSize>("size"),
    BoundsB::ReadOnly<&BoundsMin>("min"),
    BoundsB::ReadOnly<&BoundsMax>("max"),
    BoundsB::Method<&BoundsContains>("Contains"),
    BoundsB::Method<&BoundsIntersects>("Intersects"),
};

// --- Physics ---
struct PhysicsClass {};
using HitResult = std::tuple<bool, std::optional<ScriptRaycastHit>>;

// The common end of the raycasts that report a single hit: a flag paired with an optional hit.
// Both parts are set together, so a true flag comes with a hit and a false one with none.
HitResult Answer(bool found, const engine::RaycastHit& hit) {
    // On a miss the hit argument is not looked at, so callers can pass the record they handed to
    // the query whatever it contains.
    if (!found)
        return {false, std::nullopt};
    return {true, ScriptRaycastHit::From(hit)};
}
HitResult RaycastRay(const engine::Ray& ray, std::optional<float> maxDistance, std::optional<int> layerMask) {
    engine::RaycastHit hit;
    // An omitted distance means an unbounded ray and an omitted mask means the default raycast
    // layers. A mask of 0 is a given value and not an omission, so it is passed on as 0.
    const bool found = engine::Physics::Raycast(ray, &hit, maxDistance.value_or(engine::Physics::kInfinity),
                                                layerMask.value_or(engine::Physics::kDefaultRaycastLayers));
    return Answer(found, hit);
}
HitResult RaycastFrom(const glm::vec3& origin, const glm::vec3& direction, std::optional<float> maxDistance,
                      std::optional<int> layerMask) {
    // Builds a ray and hands over to RaycastRay, so both spellings of Raycast share the same
    // defaults and the same form of answer.
    return RaycastRay(engine::Ray(origin, direction), maxDistance, layerMask);
}
std::vector<ScriptRaycastHit> RaycastAll(const engine::Ray& ray, std::optional<float> maxDistance,
                                         std::optional<int> layerMask) {
    std::vector<ScriptRaycastHit> out;
    // The hits keep the order in which the engine returns them, and each is converted to the
    // handle form that scripts hold. No hits give an empty list, unlike the flag and optional of
    // the single raycast.
    for (const engine::RaycastHit& hit :
         engine::Physics::RaycastAll(ray, maxDistance.value_or(engine::Physics::kInfinity),
                                     layerMask.value_or(engine::Physics::kDefaultRaycastLayers)))
        out.push_back(ScriptRaycastHit::From(hit));
    return out;
}
std::vector<engine::Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                             std::optional<int> layerMask) {
    // The default here is all layers, while the raycasts fall back to the default raycast layers.
    // A script that wants the same set for both has to pass the mask itself.
    return engine::Physics::OverlapSphere(center, radius, layerMask.value_or(engine::Physics::kAllLayers));
}
void IgnoreLayerCollision(int layer1, int layer2, std::optional<bool> ignore) {
    // Both layers are checked before the engine is touched, so a bad call changes nothing. Layers
    // 0 and 31 are accepted; -1 and 32 throw.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
        throw std::out_of_range("Physics.IgnoreLayerCollision: layers are 0..31");
    // Leaving out the last argument turns collisions between the two layers off; passing false
    // turns them on again.
    engine::Physics::IgnoreLayerCollision(layer1, layer2, ignore.value_or(true));
}

// --- LayerMask ---
struct LayerMaskClass {};
// The engine's answer is passed on unchanged. GetMask below treats a negative number as an unknown
// name, so scripts should test for that before using the result as a layer.
int NameToLayer(std::string_view name) {
    return engine::NameToLayer(name);
}
std::string LayerToName(int layer) {
    return engine::LayerToName(layer);
}
/// LayerMask.GetMask(name, ...) or GetMask({names}): the mask of the named layers; unknown names add
/// nothing.
int GetMask(lua_State* L) {
    // Unsigned, so that setting bit 31 is well defined. With no names at all it stays 0, which
    // selects no layer.
    std::uint32_t mask = 0;
    auto add = [&](int idx) {
        // lua_type is used because it tells a number from a string; lua_isstring would let numbers
        // through, and lua_tostring would turn them into names.
        if (lua_type(L, idx) != LUA_TSTRING)
            luaL_error(L, "LayerMask.GetMask: layer names expected");
        // The text belongs to Lua and is used only for this lookup, while its value is still on
        // the stack.
        const int layer = engine::NameToLayer(lua_tostring(L, idx));
        // Names on layers 0 and 8 give 1 | 256 = 257. Naming a layer twice sets the same bit again
        // and changes nothing.
        if (layer >= 0)
            mask |= 1u << layer;
    };
    const int top = lua_gettop(L);
    // The list form applies only when the table is the sole argument. A table next to other
    // arguments goes to the other branch, where add refuses it as not being a name.
    if (top == 1 && lua_type(L, 1) == LUA_TTABLE) {
        const int n = static_cast<int>(lua_objlen(L, 1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, i);
            // The element just fetched is on top, hence -1. It is popped straight after, so the
            // stack does not grow with the length of the list.
            add(-1);
            lua_pop(L, 1);
        }
    } else {
        for (int i = 1; i <= top; ++i)
            add(i);
    }
    lua_pushnumber(L, static_cast<std::int32_t>(mask)); // layer 31 makes it negative, as an int mask
    return 1;
}
using LayerMaskB = binding::ClassBuilder<LayerMaskClass>;
const binding::Member kLayerMaskMembers[] = {
    LayerMaskB::Static<&NameToLayer>("NameToLayer"),
    LayerMaskB::Static<&LayerToName>("LayerToName"),
    LayerMaskB::Raw("GetMask", &GetMask, false),
};

using PhysicsB = binding::ClassBuilder<PhysicsClass>;
// Gravity and queriesHitTriggers are pairs of getter and setter, so an assignment in a script goes
// through the engine's setter. The layer constants let scripts name the same masks that the C++
// defaults use.
const binding::Member kPhysicsMembers[] = {
    PhysicsB::Static<&RaycastRay>("Raycast"),
    PhysicsB::Static<&RaycastFrom>("Raycast"),
    PhysicsB::Static<&RaycastAll>("RaycastAll"),
    PhysicsB::Static<&OverlapSphere>("OverlapSphere"),
    PhysicsB::Property<&engine::Physics::gravity, &engine::Physics::SetGravity>("gravity"),
    PhysicsB::Property<&engine::Physics::queriesHitTriggers, &engine::Physics::SetQueriesHitTriggers>(
        "queriesHitTriggers"),
    PhysicsB::Static<&IgnoreLayerCollision>("IgnoreLayerCollision"),
    PhysicsB::Static<&engine::Physics::GetIgnoreLayerCollision>("GetIgnoreLayerCollision"),
    PhysicsB::Constant("IgnoreRaycastLayer", engine::Physics::kIgnoreRaycastLayer),
    PhysicsB::Constant("DefaultRaycastLayers", engine::Physics::kDefaultRaycastLayers),
    PhysicsB::Constant("AllLayers", engine::Physics::kAllLayers),
};

// --- colliders ---
HitResult ColliderRaycast(const engine::Collider& self, const engine::Ray& ray, float maxDistance) {
    // Asks this one collider only, so there is no layer mask, and the distance is required here
    // instead of falling back to infinity. The result goes through Answer and has the same form as
    // Physics.Raycast.
    engine::RaycastHit hit;
    const bool found = self.Raycast(ray, hit, maxDistance);
    return Answer(found, hit);
}
using ColliderB = binding::ClassBuilder<engine::Collider>;
// These are the members common to all shapes; the types below name Collider as their base and list
// only what they add. The world bounds and the attached body can be read but not assigned.
const binding::Member kColliderMembers[] = {
    ColliderB::Property<&engine::Collider::isTrigger>("isTrigger"),
    ColliderB::Property<&engine::Collider::center>("center"),
    ColliderB::ReadOnly<&engine::Collider::attachedRigidbody>("attachedRigidbody"),
    ColliderB::ReadOnly<&engine::Collider::bounds>("bounds"),
    ColliderB::Method<&ColliderRaycast>("Raycast"),
};
using BoxB = binding::ClassBuilder<engine::BoxCollider>;
const binding::Member kBoxMembers[] = {
    BoxB::Property<&engine::BoxCollider::size>("size"),
};
using SphereB = binding::ClassBuilder<engine::SphereCollider>;
const binding::Member kSphereMembers[] = {
    SphereB::Property<&engine::SphereCollider::radius>("radius"),
};
using CapsuleB = binding::ClassBuilder<engine::CapsuleCollider>;
const binding::Member kCapsuleMembers[] = {
    CapsuleB::Property<&engine::CapsuleCollider::radius>("radius"),
    CapsuleB::Property<&engine::CapsuleCollider::height>("height"),
    CapsuleB::Property<&engine::CapsuleCollider::direction>("direction"),
};
using MeshColliderB = binding::ClassBuilder<engine::MeshCollider>;
const binding::Member kMeshColliderMembers[] = {
    MeshColliderB::Property<&engine::MeshCollider::convex>("convex"),
};

using ControllerB = binding::ClassBuilder<engine::CharacterController>;
// Scripts set the shape through radius, height and skinWidth, but grounding, collision flags and
// velocity are read-only: they are changed by moving the controller, not by assignment.
const binding::Member kControllerMembers[] = {
    ControllerB::Property<&engine::CharacterController::radius>("radius"),
    ControllerB::Property<&engine::CharacterController::height>("height"),
    ControllerB::Property<&engine::CharacterController::skinWidth>("skinWidth"),
    ControllerB::ReadOnly<&engine::CharacterController::isGrounded>("isGrounded"),
    ControllerB::ReadOnly<&engine::CharacterController::collisionFlags>("collisionFlags"),
    ControllerB::ReadOnly<&engine::CharacterController::velocity>("velocity"),
    ControllerB::Method<&engine::CharacterController::Move>("Move"),
    ControllerB::Method<&engine::CharacterController::SimpleMove>("SimpleMove"),
};

// --- Rigidbody ---
void AddForce(engine::Rigidbody& self, const glm::vec3& force, std::optional<engine::ForceMode> mode) {
    // The mode may be left out and then means ForceMode::Force; the substitution happens here
    // because the engine call takes a definite mode.
    self.AddForce(force, mode.value_or(engine::ForceMode::Force));
}
void AddTorque(engine::Rigidbody& self, const glm::vec3& torque, std::optional<engine::ForceMode> mode) {
    // Uses the same fallback as AddForce. Change both together, or the two calls would treat an
    // omitted mode differently.
    self.AddTorque(torque, mode.value_or(engine::ForceMode::Force));
}
using BodyB = binding::ClassBuilder<engine::Rigidbody>;
// Velocity and angularVelocity are bound with explicit setters, so writes from scripts go through
// the body's own functions. Position has no setter here; scripts ask for a move with MovePosition
// instead.
const binding::Member kBodyMembers[] = {
    BodyB::Property<&engine::Rigidbody::mass>("mass"),
    BodyB::Property<&engine::Rigidbody::drag>("drag"),
    BodyB::Property<&engine::Rigidbody::angularDrag>("angularDrag"),
    BodyB::Property<&engine::Rigidbody::useGravity>("useGravity"),
    BodyB::Property<&engine::Rigidbody::isKinematic>("isKinematic"),
    BodyB::Property<&engine::Rigidbody::detectCollisions>("detectCollisions"),
    BodyB::Property<&engine::Rigidbody::constraints>("constraints"),
    BodyB::Property<&engine::Rigidbody::velocity, &engine::Rigidbody::SetVelocity>("velocity"),
    BodyB::Property<&engine::Rigidbody::angularVelocity, &engine::Rigidbody::SetAngularVelocity>(
        "angularVelocity"),
    BodyB::ReadOnly<&engine::Rigidbody::position>("position"),
    BodyB::Method<&AddForce>("AddForce"),
    BodyB::Method<&AddTorque>("AddTorque"),
    BodyB::Method<&engine::Rigidbody::MovePosition>("MovePosition"),
};

} // namespace

void OpenPhysicsTypes(binding::State& state) {
    using engine::ForceMode;
    // Scripts pass these values as the optional last argument of AddForce and AddTorque.
    binding::RegisterEnum<ForceMode>(state, kModule, "ForceMode",
                                     {{"Force", ForceMode::Force},
                                      {"Impulse", ForceMode::Impulse},
                                      {"VelocityChange", ForceMode::VelocityChange},
                                      {"Acceleration", ForceMode::Acceleration}});
    // The combined entries, such as FreezePosition and FreezeAll, take their values from the
    // engine instead of being put together here, so they follow the engine's definitions.
    binding::RegisterEnum<engine::RigidbodyConstraints>(state, kModule, "RigidbodyConstraints",
                                                        {{"None", engine::FreezeNone},
                                                         {"FreezePositionX", engine::FreezePositionX},
                                                         {"FreezePositionY", engine::FreezePositionY},
                                                         {"FreezePositionZ", engine::FreezePositionZ},
                                                         {"FreezePosition", engine::FreezePosition},
                                                         {"FreezeRotationX", engine::FreezeRotationX},
                                                         {"FreezeRotationY", engine::FreezeRotationY},
                                                         {"FreezeRotationZ", engine::FreezeRotationZ},
                                                         {"FreezeRotation", engine::FreezeRotation},
                                                         {"FreezeAll", engine::FreezeAll}});
    state.Register(RayB::Describe(kModule, "Ray", kRayMembers));
    state.Register(BoundsB::Describe(kModule, "Bounds", kBoundsMembers));
    state.Register(HitB::Describe(kModule, "RaycastHit", kHitMembers));
    state.Register(PhysicsB::Describe(kModule, "Physics", kPhysicsMembers));
    state.Register(LayerMaskB::Describe(kModule, "LayerMask", kLayerMaskMembers));
    // Collider is registered ahead of the shapes that name it as their base; keep it there when
    // adding a shape.
    state.Register(ColliderB::Describe<engine::Component>(kModule, "Collider", kColliderMembers));
    state.Register(BoxB::Describe<engine::Collider>(kModule, "BoxCollider", kBoxMembers));
    state.Register(SphereB::Describe<engine::Collider>(kModule, "SphereCollider", kSphereMembers));
    state.Register(CapsuleB::Describe<engine::Collider>(kModule, "CapsuleCollider", kCapsuleMembers));
    state.Register(MeshColliderB::Describe<engine::Collider>(kModule, "MeshCollider", kMeshColliderMembers));
    binding::RegisterEnum<engine::CollisionFlags>(state, kModule, "CollisionFlags",
                                                  {{"None", engine::CollidedNone},
                                                   {"Sides", engine::CollidedSides},
                                                   {"Above", engine::CollidedAbove},
                                                   {"Below", engine::CollidedBelow}});
    // The controller is described as a Collider, so scripts also see the members of that base on
    // it, such as isTrigger and bounds.
    state.Register(
        ControllerB::Describe<engine::Collider>(kModule, "CharacterController", kControllerMembers));
    // Rigidbody derives from Component and not from Collider, so a script gets from a shape to its
    // body through attachedRigidbody.
    state.Register(BodyB::Describe<engine::Component>(kModule, "Rigidbody", kBodyMembers));
}

} // namespace hall::enginetypes
