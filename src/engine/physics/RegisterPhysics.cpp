/*
 * Ties the physics components' members to the names they carry in scene data.
 * RegisterPhysicsComponents goes through the component types one by one, and the collider types
 * share a helper that adds their two common fields and hands back the builder, so each call chains
 * on the fields of its own type. A name given here is what scene data must use, so renaming one
 * cuts off data written with the old name.
 */
#include "engine/physics/RegisterPhysics.h"

#include "engine/ComponentRegistry.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

// T must offer isTrigger and center. The builder is returned so that the caller can add fields to
// the same registration.
template <class T>
ComponentTypeBuilder<T> RegisterCollider(ComponentRegistry& registry, const char* name) {
    auto builder = registry.Register<T>(name);
    builder.Field("isTrigger", &T::isTrigger).Field("center", &T::center);
    return builder;
}

} // namespace

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    RegisterCollider<BoxCollider>(registry, "BoxCollider").Field("size", &BoxCollider::size);
    RegisterCollider<SphereCollider>(registry, "SphereCollider").Field("radius", &SphereCollider::radius);
    RegisterCollider<CapsuleCollider>(registry, "CapsuleCollider")
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    RegisterCollider<MeshCollider>(registry, "MeshCollider")
        .Field("boundsCenter", &MeshCollider::boundsCenter)
        .Field("boundsSize", &MeshCollider::boundsSize)
        .Field("convex", &MeshCollider::convex);
    RegisterCollider<CharacterController>(registry, "CharacterController")
        .Field("radius", &CharacterController::radius)
        .Field("height", &CharacterController::height)
        .Field("skinWidth", &CharacterController::skinWidth);
    // The velocity is a property, not a field: writes go through SetVelocity, so a non-finite
    // value is refused instead of reaching the integration.
    registry.Register<Rigidbody>("Rigidbody")
        .Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("detectCollisions", &Rigidbody::detectCollisions)
        .Field("constraints", &Rigidbody::constraints)
        .Property<glm::vec3>("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity);
}

} // namespace engine
