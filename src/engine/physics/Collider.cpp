/*
 * Ties colliders to the physics world and turns their local settings into world-space shapes.
 * Enabling registers a collider, disabling takes it out but keeps the world for the next enable,
 * and destruction lets go of both. The shapes are computed from the transform on each call, so
 * nothing has to be refreshed when an object moves. Spheres are expressed as capsules and meshes
 * as boxes, which leaves two kinds for the geometry code.
 */
#include "engine/physics/Collider.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace engine {

namespace {

// Normalized first because a quaternion that is not of unit length gives a matrix that is not a
// pure rotation, and the box code uses the transpose of these axes as their inverse.
glm::mat3 WorldAxes(const Transform& t) {
    return glm::mat3_cast(glm::normalize(t.Rotation()));
}

WorldShape BoxShape(const Transform& t, const glm::vec3& center, const glm::vec3& size) {
    WorldShape shape;
    shape.kind = WorldShape::Kind::Box;
    shape.box.center = t.TransformPoint(center);
    shape.box.axes = WorldAxes(t);
    shape.box.half = glm::abs(size) * glm::abs(t.LossyScale()) * 0.5f;
    return shape;
}

} // namespace

Collider::~Collider() {
    // The derived part is already gone here, so RemoveCollider must not call ComputeWorldShape on
    // this collider.
    Leave();
}

void Collider::OnEnable() {
    if (!m_world) {
        m_world = PhysicsWorld::Of(engine());
    }
    m_world->AddCollider(this);
}

void Collider::OnDisable() {
    if (m_world) {
        m_world->RemoveCollider(this);
    }
}

void Collider::OnDestroy() {
    Leave();
}

// Dropping the pointer makes a second call do nothing, which matters because both OnDestroy and
// the destructor come here.
void Collider::Leave() {
    if (m_world) {
        m_world->RemoveCollider(this);
        m_world.reset();
    }
}

Rigidbody* Collider::attachedRigidbody() const {
    for (Transform* t = transform(); t; t = t->Parent()) {
        // A body about to be destroyed is passed over, and the search goes on with the parents.
        if (auto* body = t->gameObject()->GetComponent<Rigidbody>(); body && !body->IsDestroyPending()) {
            return body;
        }
    }
    return nullptr;
}

Bounds Collider::bounds() const {
    return gameObject() ? ComputeWorldShape().ComputeBounds() : Bounds{};
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    if (!gameObject()) {
        return false;
    }
    WorldShape shape = ComputeWorldShape();
    float distance = 0;
    glm::vec3 normal(0.0f);
    // The hit is written only on success, so a miss leaves the caller's earlier result as it was.
    if (!shape.IsFinite() || !RayHitsShape(ray, shape, maxDistance, distance, normal)) {
        return false;
    }
    hit.collider = const_cast<Collider*>(this);
    hit.distance = distance;
    hit.point = ray.GetPoint(distance);
    hit.normal = normal;
    return true;
}

WorldShape BoxCollider::ComputeWorldShape() const {
    return BoxShape(*transform(), center, size);
}

WorldShape SphereCollider::ComputeWorldShape() const {
    const Transform& t = *transform();
    const glm::vec3 scale = glm::abs(t.LossyScale());
    WorldShape shape;
    shape.kind = WorldShape::Kind::Capsule;
    // Equal end points make the capsule a sphere.
    shape.capsule.a = shape.capsule.b = t.TransformPoint(center);
    shape.capsule.radius = std::abs(radius) * std::max({scale.x, scale.y, scale.z});
    return shape;
}

WorldShape CapsuleCollider::ComputeWorldShape() const {
    const Transform& t = *transform();
    // An out-of-range direction falls back to y. Along x with scale (4, 1, 2), radius 0.5 and
    // height 2, the larger cross scale 2 gives radius 1, and the core reaches 4 - 1 = 3 each way.
    const int axis = direction >= 0 && direction <= 2 ? direction : 1;
    const glm::vec3 scale = glm::abs(t.LossyScale());
    float across = 0;
    for (int i = 0; i < 3; ++i) {
        if (i != axis) {
            across = std::max(across, scale[i]);
        }
    }
    WorldShape shape;
    shape.kind = WorldShape::Kind::Capsule;
    shape.capsule.radius = std::abs(radius) * across;
    const float halfSegment = std::max(0.0f, std::abs(height) * scale[axis] * 0.5f - shape.capsule.radius);
    const glm::vec3 c = t.TransformPoint(center);
    const glm::vec3 dir = WorldAxes(t)[axis];
    shape.capsule.a = c - dir * halfSegment;
    shape.capsule.b = c + dir * halfSegment;
    return shape;
}

void MeshCollider::SetMeshBounds(const Bounds& localBounds) {
    boundsCenter = localBounds.center;
    boundsSize = localBounds.Size();
}

WorldShape MeshCollider::ComputeWorldShape() const {
    // Both offsets are in local space, so they are added before the transform is applied.
    return BoxShape(*transform(), center + boundsCenter, boundsSize);
}

} // namespace engine
