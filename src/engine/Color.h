#pragma once
// An RGBA colour with float channels in 0..1.

namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace engine
