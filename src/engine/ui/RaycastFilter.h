#pragma once
// A component beside a graphic that decides, point by point, whether the graphic is hit (a mask
// with a hole lets pointers through the hole to what lies behind).

#include <glm/vec2.hpp>

namespace engine {

class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    /// False where a pointer at this screen point passes through the graphic.
    virtual bool IsRaycastLocationValid(glm::vec2 screenPoint) const = 0;
};

} // namespace engine
