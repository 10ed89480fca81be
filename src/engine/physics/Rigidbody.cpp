/*
 * Moves a body in the fixed step from what scripts asked for since the last one. Forces and
 * torques add up and moves are held back until Integrate uses and clears them, while impulses and
 * velocity changes act on the stored velocities at once. The setters refuse non-finite input, and
 * Integrate checks its result again, because finite values can still overflow when combined. Push
 * then shifts a dynamic body along its unfrozen axes.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>

namespace engine {

namespace {

// Gives 0 for a frozen axis and 1 for a free one; firstBit is the X bit, and Y and Z are the next
// two. With constraints 20 (4 + 16) the position mask is (1, 0, 1) and the rotation mask is (0, 1,
// 1).
glm::vec3 FreezeMask(int constraints, int firstBit) {
    return {(constraints & firstBit) ? 0.0f : 1.0f, (constraints & (firstBit << 1)) ? 0.0f : 1.0f,
            (constraints & (firstBit << 2)) ? 0.0f : 1.0f};
}

} // namespace

Rigidbody::~Rigidbody() {
    Leave();
}

bool Rigidbody::Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The world is kept through a disable, so enabling again joins the same one.
void Rigidbody::OnEnable() {
    if (!m_world) {
        m_world = PhysicsWorld::Of(engine());
    }
    m_world->AddBody(this);
}

void Rigidbody::OnDisable() {
    if (m_world) {
        m_world->RemoveBody(this);
    }
}

void Rigidbody::OnDestroy() {
    Leave();
}

// Runs from both OnDestroy and the destructor; the reset makes the second call do nothing.
void Rigidbody::Leave() {
    if (m_world) {
        m_world->RemoveBody(this);
        m_world.reset();
    }
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (!Finite(v)) {
        log::Error("Rigidbody.velocity must be finite");
        return;
    }
    m_velocity = v;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (!Finite(w)) {
        log::Error("Rigidbody.angularVelocity must be finite");
        return;
    }
    m_angularVelocity = w;
}

float Rigidbody::EffectiveMass() const {
    return std::isfinite(mass) && mass > 1e-7f ? mass : 1e-7f;
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (!Finite(force)) {
        log::Error("Rigidbody.AddForce: the force must be finite");
        return;
    }
    switch (mode) {
    case ForceMode::Force:
        m_force += force;
        break;
    case ForceMode::Acceleration:
        // Scaled by the mass because Integrate divides by it: at mass 2 an acceleration of 3 is
        // stored as 6 and comes out as 3 again.
        m_force += force * EffectiveMass();
        break;
    case ForceMode::Impulse:
        m_velocity += force / EffectiveMass();
        break;
    case ForceMode::VelocityChange:
        m_velocity += force;
        break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (!Finite(torque)) {
        log::Error("Rigidbody.AddTorque: the torque must be finite");
        return;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        m_torque += torque;
    } else {
        m_angularVelocity += torque;
    }
}

void Rigidbody::MovePosition(const glm::vec3& position) {
    if (!Finite(position)) {
        log::Error("Rigidbody.MovePosition: the position must be finite");
        return;
    }
    m_movePosition = position;
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
    const float len = glm::length(rotation);
    if (!std::isfinite(len) || len < 1e-6f) {
        log::Error("Rigidbody.MoveRotation: the rotation must be a finite, non-zero quaternion");
        return;
    }
    m_moveRotation = rotation / len;
}

glm::vec3 Rigidbody::position() const {
    return transform() ? transform()->Position() : glm::vec3(0.0f);
}

glm::quat Rigidbody::rotation() const {
    return transform() ? transform()->Rotation() : glm::quat(1, 0, 0, 0);
}

void Rigidbody::Integrate(float dt, const glm::vec3& gravity) {
    Transform* t = transform();
    if (!t) {
        return;
    }
    // Pending moves come before the kinematic test, since kinematic bodies are moved this way too.
    // Of several requests in one step the last one counts.
    if (m_movePosition) {
        t->SetPosition(*m_movePosition);
        m_movePosition.reset();
    }
    if (m_moveRotation) {
        t->SetRotation(*m_moveRotation);
        m_moveRotation.reset();
    }
    // Written as !(dt > 0) so that a NaN step is also caught. The forces are dropped, not saved
    // for later.
    if (isKinematic || !(dt > 0)) {
        m_force = m_torque = glm::vec3(0.0f);
        return;
    }
    const glm::vec3 linearMask = FreezeMask(constraints, FreezePositionX);
    const glm::vec3 angularMask = FreezeMask(constraints, FreezeRotationX);
    const glm::vec3 accel = m_force / EffectiveMass() + (useGravity ? gravity : glm::vec3(0.0f));
    // Dividing by the drag term slows the body but can't reverse it, however large the drag: 10 at
    // drag 1 and dt 0.02 becomes about 9.8. The mask also wipes stored speed on frozen axes.
    m_velocity = (m_velocity + accel * dt) * linearMask / (1.0f + std::max(0.0f, drag) * dt);
    m_angularVelocity =
        (m_angularVelocity + m_torque * dt) * angularMask / (1.0f + std::max(0.0f, angularDrag) * dt);
    m_force = m_torque = glm::vec3(0.0f);

    const glm::vec3 next = t->Position() + m_velocity * dt;
    if (!Finite(next) || !Finite(m_velocity) || !Finite(m_angularVelocity)) {
        // A runaway body stops rather than send an infinity into the hierarchy.
        if (!m_reportedOverflow) {
            m_reportedOverflow = true;
            log::Error("Rigidbody on \"" + gameObject()->Name() + "\" overflowed; its motion was stopped");
        }
        m_velocity = m_angularVelocity = glm::vec3(0.0f);
        return;
    }
    t->SetPosition(next);
    const float speed = glm::length(m_angularVelocity);
    if (speed > 1e-9f) {
        // The spin is multiplied from the left because the angular velocity is about world axes.
        // Normalizing stops rounding errors from building up.
        const glm::quat spin = glm::angleAxis(speed * dt, m_angularVelocity / speed);
        t->SetRotation(glm::normalize(spin * t->Rotation()));
    }
}

void Rigidbody::Push(const glm::vec3& offset) {
    Transform* t = transform();
    const glm::vec3 masked = offset * FreezeMask(constraints, FreezePositionX);
    if (t && !isKinematic && Finite(masked)) {
        t->SetPosition(t->Position() + masked);
    }
}

} // namespace engine
