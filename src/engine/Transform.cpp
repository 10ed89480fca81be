/*
 * Stores position, rotation and scale relative to the parent and works out world values by walking
 * up the parent chain on each read. World setters convert into the parent's space and end in the
 * local setters, which refuse non-finite input and keep the old value. An attached object stands
 * in one list, its parent's children or its scene's roots, and that list's order is the sibling
 * order. SetParent moves it between lists and can rewrite the local values so that the object
 * stays put in the world.
 */
#include "engine/Transform.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

namespace {

// One NaN or infinity stored here would spread through the matrices to every descendant, so the
// setters test first.
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

void RefuseNonFinite(const Transform& t, const char* what) {
    log::Error(std::string("Transform of \"") + (t.gameObject() ? t.gameObject()->Name() : "") +
               "\": " + what + " is not finite; value kept");
}

} // namespace

glm::quat EulerRotation(const glm::vec3& degrees) {
    return glm::quat(glm::radians(degrees));
}

// Only the quaternion is stored, so angles read back can differ from those set while meaning the
// same rotation: 350 degrees about z comes back as about -10.
glm::vec3 EulerDegrees(const glm::quat& rotation) {
    return glm::degrees(glm::eulerAngles(rotation));
}

glm::vec3 Transform::LocalEulerAngles() const {
    return EulerDegrees(m_localRotation);
}

void Transform::SetLocalPosition(const glm::vec3& position) {
    if (!Finite(position)) {
        return RefuseNonFinite(*this, "position");
    }
    m_localPosition = position;
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
    // A zero quaternion has no direction and normalizing it would divide by zero.
    if (!Finite(rotation) || glm::length(rotation) == 0.0f) {
        return RefuseNonFinite(*this, "rotation");
    }
    // Kept at unit length, so rounding errors do not build up over repeated Rotate calls.
    m_localRotation = glm::normalize(rotation);
}

void Transform::SetLocalScale(const glm::vec3& scale) {
    if (!Finite(scale)) {
        return RefuseNonFinite(*this, "scale");
    }
    m_localScale = scale;
}

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    if (!Finite(degrees)) {
        return RefuseNonFinite(*this, "rotation");
    }
    SetLocalRotation(EulerRotation(degrees));
}

// Scale applies first, then rotation, then translation. With scale 2, no rotation and position (1,
// 0, 0), the point (3, 0, 0) lands at (7, 0, 0).
glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), m_localPosition);
    m *= glm::mat4_cast(m_localRotation);
    return glm::scale(m, m_localScale);
}

glm::mat4 Transform::LocalToWorldMatrix() const {
    return m_parent ? m_parent->LocalToWorldMatrix() * LocalMatrix() : LocalMatrix();
}

glm::mat4 Transform::WorldToLocalMatrix() const {
    return glm::inverse(LocalToWorldMatrix());
}

glm::vec3 Transform::Position() const {
    // The fourth column of the matrix holds the translation, which is where the local origin ends
    // up.
    return glm::vec3(LocalToWorldMatrix()[3]);
}

void Transform::SetPosition(const glm::vec3& position) {
    SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(position) : position);
}

glm::quat Transform::Rotation() const {
    return m_parent ? m_parent->Rotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(const glm::quat& rotation) {
    // World rotation is parent * local, so the parent's inverse goes on the left to solve for
    // local.
    SetLocalRotation(m_parent ? glm::inverse(m_parent->Rotation()) * rotation : rotation);
}

glm::vec3 Transform::EulerAngles() const {
    return EulerDegrees(Rotation());
}

void Transform::SetEulerAngles(const glm::vec3& degrees) {
    if (!Finite(degrees)) {
        return RefuseNonFinite(*this, "rotation");
    }
    SetRotation(EulerRotation(degrees));
}

// Multiplies scales axis by axis and ignores rotations in between, so it is only approximate when
// a rotated child sits under an unevenly scaled parent.
glm::vec3 Transform::LossyScale() const {
    return m_parent ? m_parent->LossyScale() * m_localScale : m_localScale;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& point) const {
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(point, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& point) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(point, 1.0f));
}

// Rotation only: position and scale play no part, so the length of the direction is kept.
glm::vec3 Transform::TransformDirection(const glm::vec3& direction) const {
    return Rotation() * direction;
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    if (!Finite(target) || !Finite(worldUp)) {
        return RefuseNonFinite(*this, "look target");
    }
    const glm::vec3 toTarget = target - Position();
    const float distance = glm::length(toTarget);
    if (distance == 0.0f || glm::length(worldUp) == 0.0f) {
        return;
    }
    const glm::vec3 forward = toTarget / distance;
    if (glm::length(glm::cross(worldUp, forward)) < 1e-6f) {
        return; // no side direction: any roll would do, keep the current one
    }
    // The left-handed form turns the local +Z axis towards the target.
    SetRotation(glm::quatLookAtLH(forward, glm::normalize(worldUp)));
}

// In Self space the offset follows the object's own axes but not its scale: turned 90 degrees
// about y, an offset of (0, 0, 1) moves it by (1, 0, 0) in the world.
void Transform::Translate(const glm::vec3& offset, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, Space space) {
    if (!Finite(eulerDegrees)) {
        return RefuseNonFinite(*this, "rotation");
    }
    const glm::quat delta = EulerRotation(eulerDegrees);
    // The side of the product picks the axes: delta on the right turns about the object's own
    // axes, delta on the left about the world's.
    if (space == Space::Self) {
        SetLocalRotation(m_localRotation * delta);
    } else {
        SetRotation(delta * Rotation());
    }
}

void Transform::Rotate(const glm::vec3& axis, float degrees, Space space) {
    if (!Finite(axis) || glm::length(axis) == 0.0f || !std::isfinite(degrees)) {
        return RefuseNonFinite(*this, "rotation axis or angle");
    }
    glm::quat delta = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    if (space == Space::Self) {
        SetLocalRotation(m_localRotation * delta);
    } else {
        SetRotation(delta * Rotation());
    }
}

std::vector<Transform*>* Transform::Siblings() {
    if (m_parent) {
        return &m_parent->m_children;
    }
    // A scene's root list holds GameObject pointers, so there is no Transform list to return for a
    // root.
    return nullptr;
}

// Leaves the object in neither list and, for a root, without a scene; the caller must attach it
// again.
void Transform::DetachFromParent() {
    GameObject* go = gameObject();
    if (m_parent) {
        std::erase(m_parent->m_children, this);
        m_parent = nullptr;
    } else if (go->m_scene) {
        std::erase(go->m_scene->m_roots, go);
        go->m_scene = nullptr;
    }
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) {
        return true;
    }
    GameObject* go = gameObject();
    // A cycle would make the walks up the parent chain, such as LocalToWorldMatrix and Root, run
    // without end.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        log::Error("SetParent: \"" + go->Name() + "\" cannot become a child of itself or of its descendant");
        return false;
    }
    if (go->m_destroying || (parent && parent->gameObject()->m_destroying)) {
        log::Error("SetParent: \"" + go->Name() + "\" or its new parent is being destroyed");
        return false;
    }
    if (parent && &parent->gameObject()->engine() != &go->engine()) {
        log::Error("SetParent: \"" + go->Name() + "\" and its new parent belong to different engines");
        return false;
    }
    // The world pose and the scene must be read before detaching: the pose depends on the old
    // parent, and DetachFromParent clears a root's scene.
    glm::vec3 worldPosition = Position();
    glm::quat worldRotation = Rotation();
    glm::vec3 worldScale = LossyScale();
    Scene* scene = go->GetScene();
    DetachFromParent();
    m_parent = parent;
    if (parent) {
        parent->m_children.push_back(this);
    } else if (scene) {
        go->m_scene = scene;
        scene->m_roots.push_back(go);
    }
    // Without this step the local values stay as they were, so the object moves to the same offset
    // under its new parent.
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        glm::vec3 parentScale = parent ? parent->LossyScale() : glm::vec3(1.0f);
        glm::vec3 local = worldScale;
        for (int i = 0; i < 3; ++i) {
            // World scale 6 under a parent of scale 2 gives local scale 3. An axis the parent
            // scales to zero cannot be divided, so it takes the world scale unchanged.
            if (parentScale[i] != 0.0f) {
                local[i] = worldScale[i] / parentScale[i];
            }
        }
        SetLocalScale(local);
    }
    // Runs last, when the lists and the pose already show the new parent.
    go->engine().RefreshTree(go);
    return true;
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->m_parent) {
        t = t->m_parent;
    }
    return t;
}

Transform* Transform::GetChild(std::size_t index) const {
    return index < m_children.size() ? m_children[index] : nullptr;
}

// Goes down one level per segment, skipping empty ones, so "a//b/" finds the same as "a/b" and an
// empty path gives this transform. The first child with a matching name wins and there is no going
// back: if only the second of two children named "a" has a "b", "a/b" gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty()) {
            continue;
        }
        const Transform* next = nullptr;
        for (Transform* child : current->m_children) {
            if (child->gameObject()->Name() == segment) {
                next = child;
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        current = next;
    }
    return const_cast<Transform*>(current);
}

// A transform counts as a child of itself here.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->m_parent) {
        if (t == ancestor) {
            return true;
        }
    }
    return false;
}

std::size_t Transform::GetSiblingIndex() const {
    const GameObject* go = gameObject();
    if (m_parent) {
        auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
        return static_cast<std::size_t>(it - m_parent->m_children.begin());
    }
    if (go->m_scene) {
        const auto& roots = go->m_scene->m_roots;
        return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), go) - roots.begin());
    }
    return 0;
}

void Transform::SetSiblingIndex(std::size_t index) {
    GameObject* go = gameObject();
    if (m_parent) {
        auto& list = m_parent->m_children;
        // Removed before inserting, so the index counts places in the list without this object: in
        // a, b, c, moving a to 1 gives b, a, c. An index past the end is cut to the end.
        std::erase(list, this);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), this);
    } else if (go->m_scene) {
        auto& list = go->m_scene->m_roots;
        std::erase(list, go);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), go);
    }
}

void Transform::SetAsLastSibling() {
    // The cast gives the largest size_t, which SetSiblingIndex cuts to the end of the list.
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

// Names from the root down, root included, as in "body/arm/hand". Find called on the root expects
// the path without that first name.
std::string Transform::Path() const {
    std::string path = gameObject()->Name();
    for (const Transform* t = m_parent; t; t = t->m_parent) {
        path = t->gameObject()->Name() + "/" + path;
    }
    return path;
}

} // namespace engine
