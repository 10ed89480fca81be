#pragma once
// A reward (coin, gift) flying to a target along a randomly bent arc after a delay; the first flight
// to arrive removes the item.

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/animation/AnimationCurve.h"

#include <glm/glm.hpp>

namespace hall {

class GoodFlyTo : public engine::Component {
public:
    engine::AnimationCurve timeCruve;
    float inTime = 0.8f;

    /// One flight from the current local position (start is not used) to end after delay seconds,
    /// 0.8 s long with handle length 100.
    void GoodsFlyTo(const glm::vec3& start, const glm::vec3& end, float delay);
    /// The handle point of a flight: handleLen off the midpoint, perpendicular in the xy plane, on
    /// the side that r (-1..1) picks. Without a vertical direction (or a direction at all) it lies
    /// straight up from the midpoint.
    static glm::vec3 HandlePoint(const glm::vec3& start, const glm::vec3& end, float r, float handleLen);

    static engine::Routine doFly(GoodFlyTo* self, glm::vec3 start, glm::vec3 end, float delay, float flyTime,
                                 float handleLen);
};

} // namespace hall
