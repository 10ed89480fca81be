#pragma once
// The colliders and rigid bodies of one engine, stepped in every fixed step: bodies move, overlapping
// pairs are found (sweep along x, then the exact shape tests), dynamic bodies are pushed out of what
// they hit, and the pairs that began, went on or ended since the last step are reported as trigger or
// collision events to both objects.
//
// A pair meets only when at least one side has a rigid body; a collision (neither side a trigger)
// also needs a dynamic (non-kinematic) body. Colliders on the same body never meet. A collider that is
// disabled or destroyed leaves its pairs without exit events.

#include "engine/Object.h"
#include "engine/physics/Physics.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Collider;
class Engine;
class Rigidbody;

class PhysicsWorld {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The engine's world, created on first use; it lives while colliders or bodies hold it.
    static std::shared_ptr<PhysicsWorld> Of(Engine& engine);
    /// The engine's world if one exists now.
    static std::shared_ptr<PhysicsWorld> Find(const Engine& engine);

    void AddCollider(Collider* collider);
    void RemoveCollider(Collider* collider);
    void AddBody(Rigidbody* body);
    void RemoveBody(Rigidbody* body);

    /// One fixed step of dt seconds (the engine calls this from its fixed-step hook).
    void Step(float dt);

    bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int layerMask,
                 QueryTriggerInteraction triggers) const;
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                       QueryTriggerInteraction triggers) const;
    std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                         QueryTriggerInteraction triggers) const;

private:
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Pair {
        Handle<Collider> a;
        Handle<Collider> b;
        bool trigger = false;
    };
    enum class Phase { Enter, Stay, Exit };
    struct Report {
        Handle<Collider> a;
        Handle<Collider> b;
        bool trigger;
        Phase phase;
        ShapeContact contact; // normal from a into b
        glm::vec3 velocityA{0.0f};
        glm::vec3 velocityB{0.0f};
    };

    bool Queryable(const Collider& c, int layerMask, QueryTriggerInteraction triggers) const;
    void Dispatch(const std::vector<Report>& reports);

    Engine& m_engine;
    int m_hook = 0;
    std::vector<Collider*> m_colliders;
    std::vector<Rigidbody*> m_bodies;
    std::map<PairKey, Pair> m_pairs;
};

} // namespace engine
