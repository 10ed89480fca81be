#pragma once
// Colliders: the shapes of scene objects in the physics world. A collider takes part while it is
// enabled on an active object; a trigger reports overlaps without being pushed. Sizes follow the
// object's world scale (absolute values; a sphere takes the largest axis).

#include "engine/Component.h"
#include "engine/physics/Geometry.h"

#include <memory>

namespace engine {

class PhysicsWorld;
class Rigidbody;
struct RaycastHit;

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger = false;
    /// Offset of the shape in the object's local space.
    glm::vec3 center{0.0f};

    /// The rigid body that moves this collider: on its object or the nearest ancestor's.
    Rigidbody* attachedRigidbody() const;
    /// World-space bounding box of the shape now.
    Bounds bounds() const;
    /// This collider alone, ignoring layers and triggers.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    /// The shape in world space now.
    virtual WorldShape ComputeWorldShape() const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Leave();
    std::shared_ptr<PhysicsWorld> m_world;
};

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f};
    WorldShape ComputeWorldShape() const override;
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    WorldShape ComputeWorldShape() const override;
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    /// End to end, caps included.
    float height = 2.0f;
    /// Axis of the capsule: 0 x, 1 y, 2 z.
    int direction = 1;
    WorldShape ComputeWorldShape() const override;
};

/// Collides as the bounding box of its mesh (in the object's local space). The mesh bounds come
/// from scene data ("boundsCenter", "boundsSize") or from whoever owns the mesh (SetMeshBounds).
class MeshCollider final : public Collider {
public:
    glm::vec3 boundsCenter{0.0f};
    glm::vec3 boundsSize{1.0f};
    bool convex = false; // kept for scripts: the bounds box is convex either way

    void SetMeshBounds(const Bounds& localBounds);
    WorldShape ComputeWorldShape() const override;
};

} // namespace engine
