#pragma once
// A rigid body: moves its object (and the colliders on it and below it) in the fixed step. Dynamic
// bodies integrate gravity, forces and drag and are pushed out of the colliders they hit; kinematic
// bodies move only where they are put (MovePosition, MoveRotation or their transform).

#include "engine/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>

namespace engine {

class PhysicsWorld;

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

/// Bits of Rigidbody::constraints.
enum RigidbodyConstraints : int {
    FreezeNone = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezePosition = 14,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezeRotation = 112,
    FreezeAll = 126,
};

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool detectCollisions = true;
    int constraints = FreezeNone;

    glm::vec3 velocity() const { return m_velocity; }
    /// Non-finite values are refused (error line) here and in every setter below.
    void SetVelocity(const glm::vec3& v);
    /// Radians per second about each world axis.
    glm::vec3 angularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(const glm::vec3& w);

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    /// Torque with a unit inertia per axis (the shapes carry no inertia tensor).
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    /// Moves the body to the position in the next fixed step.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);
    glm::vec3 position() const;
    glm::quat rotation() const;
    /// mass if finite and above 1e-7, else 1e-7.
    float EffectiveMass() const;

    // Called by the physics world.
    /// Applies pending moves and, for dynamic bodies, integrates forces over dt.
    void Integrate(float dt, const glm::vec3& gravity);
    /// Moves a dynamic body out of a contact and removes its velocity into the contact.
    void Push(const glm::vec3& offset);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Leave();
    static bool Finite(const glm::vec3& v);

    glm::vec3 m_velocity{0.0f};
    glm::vec3 m_angularVelocity{0.0f};
    glm::vec3 m_force{0.0f};
    glm::vec3 m_torque{0.0f};
    std::optional<glm::vec3> m_movePosition;
    std::optional<glm::quat> m_moveRotation;
    std::shared_ptr<PhysicsWorld> m_world;
    bool m_reportedOverflow = false;
};

} // namespace engine
