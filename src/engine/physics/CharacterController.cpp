/*
 * Moves an upright capsule through the scene by changing its transform directly, without forces.
 * Move splits the motion into short steps and calls PushOut after each, which shifts the capsule
 * out of the solid colliders it overlaps and records the touched sides in m_flags. A last probe
 * below the feet decides whether the capsule still stands on something. SimpleMove builds on Move,
 * adding a fall speed carried from call to call and reset by the grounded flag.
 */
#include "engine/physics/CharacterController.h"

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// The capsule stays along world y whatever the object's rotation. With radius 0.5, height 2 and
// scale 1 the core reaches 2 * 0.5 - 0.5 = 0.5 above and below the centre; a height below the
// diameter gives 0, a sphere. Needs a transform, which Move checks for first.
WorldShape CharacterController::ComputeWorldShape() const {
    const Transform& t = *transform();
    const glm::vec3 scale = glm::abs(t.LossyScale());
    WorldShape shape;
    shape.kind = WorldShape::Kind::Capsule;
    shape.capsule.radius = std::abs(radius) * std::max(scale.x, scale.z);
    const float halfSegment = std::max(0.0f, std::abs(height) * scale.y * 0.5f - shape.capsule.radius);
    const glm::vec3 c = t.TransformPoint(center);
    shape.capsule.a = c - glm::vec3(0, halfSegment, 0);
    shape.capsule.b = c + glm::vec3(0, halfSegment, 0);
    return shape;
}

void CharacterController::PushOut() {
    // A few rounds: leaving one collider can push the capsule into another (a corner).
    for (int round = 0; round < 4; ++round) {
        const WorldShape shape = ComputeWorldShape();
        if (!shape.IsFinite())
            return;
        const glm::vec3 middle = (shape.capsule.a + shape.capsule.b) * 0.5f;
        const float reach =
            glm::length(shape.capsule.b - shape.capsule.a) * 0.5f + shape.capsule.radius + skinWidth;
        // Pushes are summed and applied after the loop, so each overlap in a round is measured
        // from the same position.
        glm::vec3 push(0.0f);
        for (Collider* other :
             Physics::OverlapSphere(middle, reach, Physics::kAllLayers, QueryTriggerInteraction::Ignore)) {
            if (other == this || other->isTrigger)
                continue;
            ShapeContact contact;
            if (!ShapesOverlap(shape, other->ComputeWorldShape(), &contact))
                continue;
            // The normal points from this capsule into the other shape: move the other way.
            const glm::vec3 out = -contact.normal * (contact.depth + skinWidth);
            push += out;
            const float length = glm::length(out);
            if (length > 0) {
                // The height component of the push direction sorts the contact: above 0.5, within
                // 60 degrees of straight up, counts as ground, below -0.5 as ceiling, and the rest
                // as sides.
                const float up = out.y / length;
                m_flags |= up > 0.5f ? CollidedBelow : up < -0.5f ? CollidedAbove : CollidedSides;
            }
        }
        if (push == glm::vec3(0.0f) || !Finite(push))
            return;
        transform()->SetPosition(transform()->Position() + push);
    }
}

int CharacterController::Move(const glm::vec3& motion) {
    if (!Finite(motion)) {
        log::Error("CharacterController.Move: the motion must be finite");
        return m_flags;
    }
    if (!transform())
        return m_flags;
    // Cleared only once the motion is accepted; a refused call returns the flags of the previous
    // move.
    m_flags = CollidedNone;
    const glm::vec3 start = transform()->Position();
    // Steps no longer than half the radius, so a fast move does not pass through a thin wall.
    const float step = std::max(std::abs(radius) * 0.5f, 1e-3f);
    // A motion of length 1 with radius 0.5 takes 4 steps of 0.25. Zero motion still takes one
    // step, so overlaps are resolved and the flags refreshed; beyond 256 steps the steps grow
    // longer instead.
    const int steps = std::clamp(static_cast<int>(std::ceil(glm::length(motion) / step)), 1, 256);
    for (int i = 0; i < steps; ++i) {
        transform()->SetPosition(transform()->Position() + motion / static_cast<float>(steps));
        PushOut();
    }
    // Resting on the ground leaves the skin's gap below: a probe that far down still counts as touching.
    WorldShape probe = ComputeWorldShape();
    if (probe.IsFinite()) {
        // With a skin of 0.01 the probe drops 0.0201, enough to cross the 0.01 gap PushOut leaves.
        // The normal points from the probe into the other shape, so ground has a negative y and
        // walls are left out.
        const glm::vec3 down(0, -2 * std::abs(skinWidth) - 1e-4f, 0);
        probe.capsule.a += down;
        probe.capsule.b += down;
        const glm::vec3 foot = probe.capsule.a;
        for (Collider* other : Physics::OverlapSphere(foot, probe.capsule.radius + std::abs(down.y),
                                                      Physics::kAllLayers, QueryTriggerInteraction::Ignore)) {
            ShapeContact contact;
            if (other != this && !other->isTrigger &&
                ShapesOverlap(probe, other->ComputeWorldShape(), &contact) && contact.normal.y < -0.5f)
                m_flags |= CollidedBelow;
        }
    }
    const double dt = Time::Get().deltaTime;
    // Uses the distance actually covered, so a capsule held back by a wall reports less than the
    // requested speed.
    m_velocity = dt > 0 ? (transform()->Position() - start) / static_cast<float>(dt) : glm::vec3(0.0f);
    return m_flags;
}

bool CharacterController::SimpleMove(const glm::vec3& speed) {
    if (!Finite(speed)) {
        log::Error("CharacterController.SimpleMove: the speed must be finite");
        return isGrounded();
    }
    const float dt = static_cast<float>(Time::Get().deltaTime);
    // The y of speed is ignored. In the air, gravity adds up over calls: at -10 and dt 0.02 the
    // fall speed goes -0.2, -0.4, and so on.
    m_fallSpeed = isGrounded() ? 0.0f : m_fallSpeed + Physics::gravity().y * dt;
    Move(glm::vec3(speed.x * dt, m_fallSpeed * dt, speed.z * dt));
    if (isGrounded())
        m_fallSpeed = 0;
    return isGrounded();
}

} // namespace engine
