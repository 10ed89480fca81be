#pragma once
// The scripts' view of physics: ray casts and overlap queries against the current engine's colliders,
// gravity, the layer collision matrix, and the hit, contact and collision records handed to
// ICollisionReceiver components.

#include "engine/physics/Geometry.h"

#include <glm/glm.hpp>
#include <limits>
#include <vector>

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

/// What a ray hit.
struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;

    Transform* transform() const;
    Rigidbody* rigidbody() const;
    GameObject* gameObject() const;
};

/// One touching point of a collision; normal points away from the other collider.
struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float separation = 0; // negative: penetration depth
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// A collision as one side sees it: the other collider, its body and object.
struct Collision {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    /// Velocity of this side's body relative to the other's, before the bodies were pushed apart.
    glm::vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;
};

/// Components that hear the trigger and collision events of their object (or of the colliders of
/// the rigid body on their object). Disabled components hear them too, so they can turn themselves on.
class ICollisionReceiver {
public:
    virtual ~ICollisionReceiver() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
};

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

/// Static physics queries and settings (settings are process-wide, like the other engine settings).
class Physics {
public:
    static constexpr int kIgnoreRaycastLayer = 1 << 2;
    static constexpr int kDefaultRaycastLayers = ~kIgnoreRaycastLayer;
    static constexpr int kAllLayers = ~0;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    /// The nearest collider on the ray within maxDistance whose object's layer is in layerMask.
    static bool Raycast(const Ray& ray, RaycastHit* hit = nullptr, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit = nullptr,
                        float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Every hit on the ray, nearest first.
    static std::vector<RaycastHit>
    RaycastAll(const Ray& ray, float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Colliders overlapping the sphere.
    static std::vector<Collider*>
    OverlapSphere(const glm::vec3& center, float radius, int layerMask = kAllLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static glm::vec3 gravity();
    /// Non-finite values are refused (error line).
    static void SetGravity(const glm::vec3& g);
    /// Whether queries hit triggers when they say UseGlobal (true by default).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    /// Colliders of the two layers (0..31) stop meeting (or meet again).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    /// Back to the defaults: gravity (0, -9.81, 0), triggers hit, every layer pair meets.
    static void ResetSettings();
};

} // namespace engine
