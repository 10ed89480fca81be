#pragma once
// A camera as data: projection (perspective or orthographic, or an override), the world-to-camera
// matrix of its transform (or an override), the culling mask of layers it sees, its target (a render
// texture, else the screen), how it clears, its viewport and its drawing depth. The camera looks
// along its transform's +z; camera space looks along -z, as the projection expects.

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/physics/Geometry.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    ~Camera() override;

    float fieldOfView = 60.0f; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f; // half the view height
    int cullingMask = -1;          // every layer
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    float depth = 0; // cameras draw in increasing depth
    /// Normalised viewport on the target: x, y, width, height.
    glm::vec4 rect{0.0f, 0.0f, 1.0f, 1.0f};
    std::shared_ptr<RenderTexture> targetTexture;

    /// The first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* main();
    /// Every enabled camera on an active object, by depth (then age).
    static std::vector<Camera*> allCameras();

    /// Width over height: the set value, else that of the viewport in pixels.
    float Aspect() const;
    /// Non-finite or non-positive values are refused (error line).
    void SetAspect(float aspect);
    void ResetAspect() { m_aspect.reset(); }

    /// Viewport size in pixels on the target (at least 1 x 1).
    int PixelWidth() const;
    int PixelHeight() const;

    glm::mat4 ProjectionMatrix() const;
    /// An explicit projection, kept until ResetProjectionMatrix (non-finite: refused).
    void SetProjectionMatrix(const glm::mat4& m);
    void ResetProjectionMatrix() { m_projection.reset(); }
    glm::mat4 WorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const glm::mat4& m);
    void ResetWorldToCameraMatrix() { m_worldToCamera.reset(); }
    glm::mat4 CameraToWorldMatrix() const { return glm::inverse(WorldToCameraMatrix()); }

    /// A ray from the near plane through the screen point (pixels, origin bottom-left; z ignored).
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const;
    /// Screen pixels (origin bottom-left) and, in z, the distance in front of the camera.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    /// The point at distance z in front of the camera under the screen point.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;
    /// Viewport points: x and y from 0 to 1 across the camera's rectangle, z kept as it is.
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screenPoint) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewportPoint) const;
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const {
        return ScreenToViewportPoint(WorldToScreenPoint(world));
    }
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewportPoint) const {
        return ScreenToWorldPoint(ViewportToScreenPoint(viewportPoint));
    }
    Ray ViewportPointToRay(const glm::vec3& viewportPoint) const {
        return ScreenPointToRay(ViewportToScreenPoint(viewportPoint));
    }

    /// Whether the camera sees objects of that layer (0..31).
    bool SeesLayer(int layer) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::optional<float> m_aspect;
    std::optional<glm::mat4> m_projection;
    std::optional<glm::mat4> m_worldToCamera;
    std::uint64_t m_enableOrder = 0;
};

} // namespace engine
