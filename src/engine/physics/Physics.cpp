/*
 * Forwards the static queries to the physics world of the current engine and holds settings that
 * the whole process shares. The world is looked up afresh for each query, and without an engine or
 * a world a query reports a miss or an empty list. The settings live apart from the worlds, so
 * they can be changed before one exists; the step and the queries read them when they run.
 */
#include "engine/physics/Physics.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

struct Settings {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    bool queriesHitTriggers = true;
    std::array<std::uint32_t, 32> ignored{}; // bit j of row i: layers i and j do not meet
};

// Built on first use, so it also works when called during static initialisation elsewhere.
Settings& Current() {
    static Settings settings;
    return settings;
}

// Looks the world up without creating one. The shared pointer keeps it alive until the query
// returns.
std::shared_ptr<PhysicsWorld> World() {
    Engine* engine = Engine::Current();
    return engine ? PhysicsWorld::Find(*engine) : nullptr;
}

bool ValidLayer(int layer) {
    return layer >= 0 && layer < 32;
}

} // namespace

Transform* RaycastHit::transform() const {
    return collider ? collider->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

GameObject* RaycastHit::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    auto world = World();
    return world && world->Raycast(ray, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    // The Ray constructor normalises direction, so maxDistance is in world units however long the
    // vector is.
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
    auto world = World();
    return world ? world->RaycastAll(ray, maxDistance, layerMask, triggers) : std::vector<RaycastHit>{};
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    auto world = World();
    return world ? world->OverlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

glm::vec3 Physics::gravity() {
    return Current().gravity;
}

void Physics::SetGravity(const glm::vec3& g) {
    // Gravity goes into the integration of the bodies, where a NaN or infinity would spread; the
    // old value stays in force.
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) {
        log::Error("Physics.gravity must be finite");
        return;
    }
    Current().gravity = g;
}

bool Physics::queriesHitTriggers() {
    return Current().queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    Current().queriesHitTriggers = hit;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        log::Error("Physics.IgnoreLayerCollision: layers are 0 to 31");
        return;
    }
    // The matrix is kept symmetric, so a lookup needs only one row. For layers 3 and 5, row 3 gets
    // bit 5 (32) and row 5 gets bit 3 (8).
    auto& rows = Current().ignored;
    const auto set = [&](int row, int column) {
        if (ignore) {
            rows[row] |= 1u << column;
        } else {
            rows[row] &= ~(1u << column);
        }
    };
    set(layer1, layer2);
    set(layer2, layer1);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    // An out-of-range layer counts as not ignored, so its colliders can still meet others.
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        return false;
    }
    return (Current().ignored[layer1] & (1u << layer2)) != 0;
}

void Physics::ResetSettings() {
    Current() = Settings{};
}

} // namespace engine
