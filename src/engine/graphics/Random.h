#pragma once
// The engine's random numbers: one seedable generator for the process (main thread use; locked so a
// stray worker call cannot corrupt it).

#include <cstdint>

namespace engine {

class Random {
public:
    /// Restarts the sequence; the same seed gives the same numbers.
    static void InitState(std::uint32_t seed);
    /// Uniform in [0, 1].
    static float Value();
    /// Uniform in [min, max] (the bounds may come in either order).
    static float Range(float min, float max);
    /// Uniform in [min, max); min when max <= min.
    static int Range(int min, int max);
};

} // namespace engine
