#pragma once
// Profiles for the cipher tests: the shipped default, and a second one so that no test passes only
// because of the default's particular constants.

#include "gamenet/CipherProfile.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

namespace hall::test {

inline std::shared_ptr<const CipherProfile> DefaultProfile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

inline std::shared_ptr<const CipherProfile> ShuffledProfile(unsigned seed) {
    std::mt19937 rng(seed);
    CipherProfile::ByteMap map{};
    std::iota(map.begin(), map.end(), 0);
    std::shuffle(map.begin(), map.end(), rng);
    return std::make_shared<const CipherProfile>(
        CipherProfile::FromValues(rng(), rng(), rng() | 1, rng(), map));
}

} // namespace hall::test
