/*
 * Flies an object along a quadratic Bezier curve and destroys it on arrival. GoodsFlyTo captures
 * the current position and starts doFly, which waits out the delay, picks a random side for
 * HandlePoint and then moves the object each frame. Several flights may run on one object; the
 * first to finish ends them all.
 */
#include "presentation/GoodFlyTo.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/graphics/Random.h"
#include "presentation/Lerp.h"

#include <algorithm>
#include <cmath>

namespace hall {

using presentation::Lerp;
using presentation::Ratio;

void GoodFlyTo::GoodsFlyTo(const glm::vec3& /*start*/, const glm::vec3& end, float delay) {
    StartRoutine(doFly(this, transform()->LocalPosition(), end, delay, 0.8f, 100.0f));
}

glm::vec3 GoodFlyTo::HandlePoint(const glm::vec3& start, const glm::vec3& end, float r, float handleLen) {
    const glm::vec3 mid = start + (end - start) * 0.5f;
    const glm::vec3 span = end - start;
    const float length = glm::length(span);
    glm::vec3 perpendicular(0, 1, 0);
    // The y of p is chosen so that its dot product with d is zero. Only the sign of r matters, as
    // p is normalised: from (0,0,0) to (100,100,0) with r = 0.5 and handleLen 100, the handle is
    // about (120.7, -20.7, 0).
    if (length > 0 && std::isfinite(length)) {
        const glm::vec3 d = span / length;
        if (std::abs(d.y) > 1e-6f) {
            const float side = r != 0 ? r : 1.0f; // r = 0 has no side: take the positive one
            const glm::vec3 p(side, -side * d.x / d.y, 0);
            const float pl = glm::length(p);
            if (pl > 0 && std::isfinite(pl)) {
                perpendicular = p / pl;
            }
        }
    }
    return mid + perpendicular * handleLen;
}

engine::Routine GoodFlyTo::doFly(GoodFlyTo* self, glm::vec3 start, glm::vec3 end, float delay, float flyTime,
                                 float handleLen) {
    co_await engine::WaitForSeconds{delay};
    double t = 0;
    const glm::vec3 handle = HandlePoint(start, end, engine::Random::Range(-1.0f, 1.0f), handleLen);
    const auto& keys = self->timeCruve.Keys();
    // A curve that never reaches 1 still ends after its last key.
    const float lastKey = keys.empty() ? 1.0f : std::max(1.0f, keys.back().time);
    while (true) {
        if (self->gameObject()->IsDestroyPending()) {
            co_return; // another flight arrived first
        }
        t += engine::Time::Get().deltaTime;
        const float u = Ratio(t, flyTime);
        const float relT = self->timeCruve.Evaluate(u);
        self->transform()->SetLocalPosition(Lerp(Lerp(start, handle, relT), Lerp(handle, end, relT), relT));
        // Yielding before the end test leaves the final position in place for a frame before the
        // object is destroyed.
        co_await engine::NextFrame{};
        if (relT >= 1.0f || u >= lastKey) {
            engine::Destroy(self->gameObject());
            co_return;
        }
    }
}

} // namespace hall
