#pragma once
// Value snapshots an animator hands out about its current state and clip.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AnimationClip;

/// The hash the animator uses for state, tag and parameter names (CRC-32 of the text, as an int).
int AnimatorStringToHash(std::string_view name);

/// A copy of where an animator's layer is: the state, its time and speed.
struct AnimatorStateInfo {
    int fullPathHash = 0;  // hash of "Base Layer.<state>"
    int shortNameHash = 0; // hash of "<state>"
    int tagHash = 0;
    float normalizedTime = 0; // state time / clip length; grows past 1 on loops
    float length = 0;         // clip length in seconds
    float speed = 1;          // the state's speed
    float speedMultiplier = 1;
    bool loop = false;

    /// True for the state's short name or its "Base Layer." path.
    bool IsName(std::string_view name) const {
        int h = AnimatorStringToHash(name);
        return h == shortNameHash || h == fullPathHash;
    }
    bool IsTag(std::string_view tag) const { return AnimatorStringToHash(tag) == tagHash; }
};

/// The clip of the current state and its blend weight (always 1: states do not blend).
struct AnimatorClipInfo {
    std::shared_ptr<AnimationClip> clip;
    float weight = 0;
};

} // namespace engine
