/*
 * Draws random numbers from one process-wide Mersenne Twister, seeded from the system until
 * InitState reseeds it. Each draw holds the generator's mutex, so threads share a single sequence.
 */
#include "engine/graphics/Random.h"

#include <mutex>
#include <random>

namespace engine {

namespace {

struct Generator {
    std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};
};

Generator& Shared() {
    static Generator generator;
    return generator;
}

} // namespace

void Random::InitState(std::uint32_t seed) {
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    g.engine.seed(seed);
}

float Random::Value() {
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    // 24 random bits over 2^24 - 1 reach both ends exactly.
    const std::uint32_t bits = g.engine() >> 8;
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
}

// Takes no lock itself, as Value locks the same non-recursive mutex.
float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

// The upper end is excluded: Range(0, 3) gives 0, 1 or 2.
int Random::Range(int min, int max) {
    if (max <= min) {
        return min;
    }
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    std::uniform_int_distribution<long long> pick(min, static_cast<long long>(max) - 1);
    return static_cast<int>(pick(g.engine));
}

} // namespace engine
