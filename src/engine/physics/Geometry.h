#pragma once
// World-space shapes of the physics layer and the tests on them: rays, axis-aligned bounds, oriented
// boxes and capsules (a sphere is a capsule whose two ends coincide), with contact normals and depths.

#include <glm/glm.hpp>
#include <optional>

namespace engine {

/// A half-line; direction is unit length (or zero for a ray that hits nothing).
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    /// Normalises direction; a zero or non-finite direction gives a ray that hits nothing.
    Ray(const glm::vec3& origin, const glm::vec3& direction);
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// An axis-aligned box by centre and half extents.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool Intersects(const Bounds& other) const;
    bool Contains(const glm::vec3& point) const;
    static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max);
};

/// An oriented box: centre, unit axes (columns) and half extents along them.
struct WorldBox {
    glm::vec3 center{0.0f};
    glm::mat3 axes{1.0f};
    glm::vec3 half{0.5f};
};

/// A capsule around the segment a-b; a sphere when a == b.
struct WorldCapsule {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    float radius = 0.5f;
};

struct WorldShape {
    enum class Kind { Box, Capsule } kind = Kind::Box;
    WorldBox box;
    WorldCapsule capsule;

    Bounds ComputeBounds() const;
    /// Every number is finite (a collider with a broken transform takes no part).
    bool IsFinite() const;
    bool Contains(const glm::vec3& point) const;
};

/// Where two shapes overlap: normal points from the first shape into the second; depth > 0.
struct ShapeContact {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float depth = 0;
    glm::vec3 point{0.0f};
};

/// True when the shapes overlap; fills contact when given.
bool ShapesOverlap(const WorldShape& a, const WorldShape& b, ShapeContact* contact);

/// Distance along the ray to the first surface point within maxDistance, with the surface normal.
/// A ray starting inside the shape does not hit it.
bool RayHitsShape(const Ray& ray, const WorldShape& shape, float maxDistance, float& distance,
                  glm::vec3& normal);

/// The ray through a screen pixel for a camera: projection, world-to-camera matrix and the viewport
/// rectangle in pixels (origin bottom-left). Nothing for an empty viewport or a singular matrix.
std::optional<Ray> ScreenPointToRay(const glm::mat4& projection, const glm::mat4& worldToCamera,
                                    const glm::vec2& pixel, const glm::vec4& viewport);

} // namespace engine
