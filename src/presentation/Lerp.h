#pragma once
// The interpolation and guarded ratios shared by the presentation components.

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

namespace hall::presentation {

/// a + (b - a) * c with c clamped to [0, 1].
inline glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return a + (b - a) * c;
}

inline float Lerp(float a, float b, float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return a + (b - a) * c;
}

/// part / whole, or 1 ("at the end") when whole is not positive or the ratio is not finite.
inline float Ratio(double part, double whole) {
    if (!(whole > 0)) {
        return 1.0f;
    }
    const double r = part / whole;
    return std::isfinite(r) ? static_cast<float>(r) : 1.0f;
}

} // namespace hall::presentation
