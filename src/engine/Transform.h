#pragma once
// Position, rotation and scale of a scene object relative to its parent, and the object hierarchy.
// Every GameObject has exactly one Transform, created with it and freed with it.

#include "engine/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

namespace engine {

enum class Space { Self, World };

/// The rotation of Euler angles in degrees (about x, y and z), and back.
glm::quat EulerRotation(const glm::vec3& degrees);
glm::vec3 EulerDegrees(const glm::quat& rotation);

class Transform final : public Component {
public:
    glm::vec3 LocalPosition() const { return m_localPosition; }
    glm::quat LocalRotation() const { return m_localRotation; }
    glm::vec3 LocalScale() const { return m_localScale; }
    /// Local rotation as Euler angles in degrees (x, y, z).
    glm::vec3 LocalEulerAngles() const;
    // Setters refuse non-finite values (error line, value kept) so no NaN reaches the hierarchy.
    void SetLocalPosition(const glm::vec3& position);
    void SetLocalRotation(const glm::quat& rotation);
    void SetLocalScale(const glm::vec3& scale);
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& position);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& rotation);
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    /// World scale ignoring rotation skew.
    glm::vec3 LossyScale() const;

    glm::mat4 LocalMatrix() const;
    glm::mat4 LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& point) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
    glm::vec3 TransformDirection(const glm::vec3& direction) const;
    /// The world directions of the local axes: +z, +x and +y.
    glm::vec3 Forward() const { return TransformDirection({0.0f, 0.0f, 1.0f}); }
    glm::vec3 Right() const { return TransformDirection({1.0f, 0.0f, 0.0f}); }
    glm::vec3 Up() const { return TransformDirection({0.0f, 1.0f, 0.0f}); }
    /// Turns so that forward points at a world point and up leans towards worldUp. A target at the
    /// object's own position, or straight along worldUp, leaves the rotation as it is.
    void LookAt(const glm::vec3& target, const glm::vec3& worldUp = {0.0f, 1.0f, 0.0f});

    void Translate(const glm::vec3& offset, Space space = Space::Self);
    void Rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void Rotate(const glm::vec3& axis, float degrees, Space space = Space::Self);

    Transform* Parent() const { return m_parent; }
    /// Moves under a new parent (null: a root of the current scene). Refuses to make a cycle.
    /// worldPositionStays keeps the world pose; otherwise the local values are kept.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* Root();
    std::size_t ChildCount() const { return m_children.size(); }
    Transform* GetChild(std::size_t index) const;
    const std::vector<Transform*>& Children() const { return m_children; }
    /// Descendant by a path of names below this transform ("Panel/Slider"); inactive ones included.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    /// Path of names from the root ("Root/Panel/Slider").
    std::string Path() const;

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    friend class Engine;
    friend class GameObject;
    std::vector<Transform*>* Siblings();
    void DetachFromParent();

    glm::vec3 m_localPosition{0.0f};
    glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_localScale{1.0f};
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
};

} // namespace engine
