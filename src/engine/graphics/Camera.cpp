/*
 * Keeps a process-wide list of enabled cameras and converts points between world, viewport and
 * screen space. World points go through the view and projection matrices to normalized
 * coordinates, then through rect into target pixels; ScreenPointToRay runs that path backwards
 * with the inverted matrices, and ScreenToWorldPoint builds on it. Aspect, projection and view are
 * computed from the current fields and transform on each call unless a setter has stored an
 * override. Those setters refuse non-finite input and keep the previous value.
 */
#include "engine/graphics/Camera.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {

// Enabled cameras of every engine; each removes itself when disabled or destroyed.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
std::uint64_t g_enableCounter = 0;

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

Camera::~Camera() {
    std::erase(EnabledCameras(), this);
}

void Camera::OnEnable() {
    // Each enabling takes a new number, so a camera that is switched off and on again sorts after
    // the others of its depth.
    m_enableOrder = ++g_enableCounter;
    if (std::find(EnabledCameras().begin(), EnabledCameras().end(), this) == EnabledCameras().end()) {
        EnabledCameras().push_back(this);
    }
}

void Camera::OnDisable() {
    std::erase(EnabledCameras(), this);
}

Camera* Camera::main() {
    // The list is sorted, so among several tagged cameras the one with the lowest depth wins, then
    // the one enabled earliest.
    for (Camera* c : allCameras()) {
        if (c->gameObject()->CompareTag("MainCamera")) {
            return c;
        }
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : EnabledCameras()) {
        if (c->IsActiveAndEnabled()) {
            out.push_back(c);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->m_enableOrder < b->m_enableOrder;
    });
    return out;
}

int Camera::PixelWidth() const {
    const int target = targetTexture ? targetTexture->Width() : Screen::Width();
    // At least one pixel even for an empty rect, because Aspect and ScreenToViewportPoint divide
    // by this size. A width of 0.25 on a 1280 pixel target gives 320.
    return std::max(1, static_cast<int>(std::lround(target * std::clamp(rect.z, 0.0f, 1.0f))));
}

int Camera::PixelHeight() const {
    const int target = targetTexture ? targetTexture->Height() : Screen::Height();
    return std::max(1, static_cast<int>(std::lround(target * std::clamp(rect.w, 0.0f, 1.0f))));
}

float Camera::Aspect() const {
    if (m_aspect) {
        return *m_aspect;
    }
    return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight());
}

void Camera::SetAspect(float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0) {
        log::Error("Camera.aspect: refused " + std::to_string(aspect));
        return;
    }
    m_aspect = aspect;
}

glm::mat4 Camera::ProjectionMatrix() const {
    if (m_projection) {
        return *m_projection;
    }
    float nearPlane = std::max(nearClipPlane, 1e-5f);
    // Keeps the far plane beyond the near one, since equal planes would make the projection divide
    // by zero.
    float farPlane = std::max(farClipPlane, nearPlane + 1e-3f);
    const float aspect = Aspect();
    if (orthographic) {
        const float h = orthographicSize;
        // Takes the near plane unclamped: an orthographic view may start at or behind the camera,
        // which a perspective one cannot.
        return glm::ortho(-h * aspect, h * aspect, -h, h, nearClipPlane, farPlane);
    }
    const float fov = std::clamp(fieldOfView, 1e-3f, 179.0f);
    return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

void Camera::SetProjectionMatrix(const glm::mat4& m) {
    if (!Finite(m)) {
        log::Error("Camera.projectionMatrix: refused a non-finite matrix");
        return;
    }
    m_projection = m;
}

glm::mat4 Camera::WorldToCameraMatrix() const {
    if (m_worldToCamera) {
        return *m_worldToCamera;
    }
    // Without scale: the camera's pose only; camera space looks along -z.
    const Transform* t = transform();
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), t->Position()) * glm::mat4_cast(t->Rotation());
    // The world looks along +z, so z is flipped after the inverse pose: for an unrotated camera at
    // the origin, a point at (0, 0, 5) lands at view z -5.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(pose);
}

void Camera::SetWorldToCameraMatrix(const glm::mat4& m) {
    if (!Finite(m)) {
        log::Error("Camera.worldToCameraMatrix: refused a non-finite matrix");
        return;
    }
    m_worldToCamera = m;
}

Ray Camera::ScreenPointToRay(const glm::vec3& screenPoint) const {
    const glm::vec3 viewport = ScreenToViewportPoint(screenPoint);
    const float nx = 2.0f * viewport.x - 1.0f;
    const float ny = 2.0f * viewport.y - 1.0f;
    const glm::mat4 inverse = glm::inverse(ProjectionMatrix() * WorldToCameraMatrix());
    // Unprojects the same pixel at both ends of the clip depth range, -1 for near and 1 for far;
    // the z of screenPoint plays no part.
    glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    if (nearPoint.w == 0 || farPoint.w == 0) {
        return Ray(glm::vec3(0.0f), glm::vec3(0.0f));
    }
    const glm::vec3 a = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 b = glm::vec3(farPoint) / farPoint.w;
    return Ray(a, b - a);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = ProjectionMatrix() * view;
    if (clip.w == 0) {
        // In perspective this is a point level with the eye, which has no screen position; the
        // depth is still returned.
        return glm::vec3(0.0f, 0.0f, -view.z);
    }
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // The returned z is the distance along the view axis, negative behind the camera, so callers
    // must check it before using x and y.
    return ViewportToScreenPoint({(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, -view.z});
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screenPoint) const {
    const float vx = rect.x * (targetTexture ? targetTexture->Width() : Screen::Width());
    const float vy = rect.y * (targetTexture ? targetTexture->Height() : Screen::Height());
    return {(screenPoint.x - vx) / static_cast<float>(PixelWidth()),
            (screenPoint.y - vy) / static_cast<float>(PixelHeight()), screenPoint.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewportPoint) const {
    const float vx = rect.x * (targetTexture ? targetTexture->Width() : Screen::Width());
    const float vy = rect.y * (targetTexture ? targetTexture->Height() : Screen::Height());
    // With rect.x and rect.z both 0.5 on an 800 pixel wide target, viewport x 0.25 becomes 400 +
    // 0.25 * 400 = 500; ScreenToViewportPoint turns 500 back into 0.25.
    return {vx + viewportPoint.x * static_cast<float>(PixelWidth()),
            vy + viewportPoint.y * static_cast<float>(PixelHeight()), viewportPoint.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screenPoint) const {
    const Ray ray = ScreenPointToRay(screenPoint);
    // The ray starts on the near plane; walk to distance z along the view axis.
    const glm::vec3 forward = glm::normalize(glm::vec3(CameraToWorldMatrix() * glm::vec4(0, 0, -1, 0)));
    const glm::vec3 eye = glm::vec3(CameraToWorldMatrix() * glm::vec4(0, 0, 0, 1));
    const float along = glm::dot(ray.direction, forward);
    // Also catches the zero direction that ScreenPointToRay returns when it cannot unproject,
    // before the division below.
    if (along <= 0) {
        return ray.origin;
    }
    const float startDepth = glm::dot(ray.origin - eye, forward);
    // z is depth along the view axis, not length along the ray. With z 10, a start depth of 0.3
    // and 0.8 of the direction pointing forward, the ray is followed for 9.7 / 0.8 = 12.125.
    return ray.origin + ray.direction * ((screenPoint.z - startDepth) / along);
}

bool Camera::SeesLayer(int layer) const {
    // The range check comes first because shifting a 32-bit value by 32 or more is undefined. A
    // mask of 5 has bits 0 and 2 set, so layers 0 and 2 are seen and layer 1 is not.
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(cullingMask) >> layer & 1u) != 0;
}

} // namespace engine
