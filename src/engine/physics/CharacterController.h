#pragma once
// A character controller: an upright capsule moved by Move, which slides along the colliders it
// meets instead of passing through them (no forces, no rigid body). It is a collider too, so ray
// casts and other shapes meet it.

#include "engine/physics/Collider.h"

namespace engine {

/// Where the last Move touched something (bits).
enum CollisionFlags : int { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

class CharacterController final : public Collider {
public:
    float radius = 0.5f;
    /// End to end, caps included (along world y).
    float height = 2.0f;
    /// Gap kept between the capsule and what it touches.
    float skinWidth = 0.01f;

    /// Moves by `motion` (world units), pushed out of every solid collider on the way; the flags of
    /// the last move. Non-finite motion is refused (error line, nothing moves).
    int Move(const glm::vec3& motion);
    /// Moves horizontally at `speed` (units per second) for this frame's time, falling with gravity
    /// while not grounded; true when grounded afterwards.
    bool SimpleMove(const glm::vec3& speed);
    /// Touching something below after the last move.
    bool isGrounded() const { return (m_flags & CollidedBelow) != 0; }
    int collisionFlags() const { return m_flags; }
    /// World units per second of the last move (zero when the frame took no time).
    glm::vec3 velocity() const { return m_velocity; }

    WorldShape ComputeWorldShape() const override;

private:
    void PushOut();

    int m_flags = CollidedNone;
    glm::vec3 m_velocity{0.0f};
    float m_fallSpeed = 0;
};

} // namespace engine
