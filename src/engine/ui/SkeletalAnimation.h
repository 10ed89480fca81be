#pragma once
// A skeletal-animation UI element as state: named animations on numbered tracks, each with a loop
// flag and its own time, advanced by the frame time times the time scales. Nothing is posed or drawn
// headless; the state is what scripts set and read.

#include "engine/ui/Graphic.h"
#include "engine/ui/UiEvent.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

/// One animation playing on one track.
struct SkeletalTrackEntry {
    int trackIndex = 0;
    std::string animation;
    bool loop = false;
    float timeScale = 1.0f;
    /// Seconds played on this track (times the scales).
    float trackTime = 0;
    /// Length of the animation in seconds; negative when unknown (never completes).
    float duration = -1;
    int completedLoops = 0;
    bool complete = false;
    /// Time within the animation: wraps when looping, stops at the end otherwise.
    float AnimationTime() const;
};

/// The tracks of one skeleton.
class SkeletalAnimationState {
public:
    float timeScale = 1.0f;
    /// Runs with the track and animation name each time an animation reaches its end (every loop).
    UiEvent<int, const std::string&> onComplete{"SkeletalAnimationState.onComplete"};

    /// Replaces what the track plays. Null (error line) for a negative track or an animation the
    /// skeleton does not have (when its animation list is known).
    SkeletalTrackEntry* SetAnimation(int trackIndex, const std::string& name, bool loop);
    SkeletalTrackEntry* GetCurrent(int trackIndex);
    void ClearTrack(int trackIndex);
    void ClearTracks();
    const std::map<int, SkeletalTrackEntry>& Tracks() const { return m_tracks; }
    /// Advances every track by deltaTime x timeScale x the entry's scale; NaN refused.
    void Update(float deltaTime);

    /// Animation names and lengths; an empty list accepts any name with an unknown length.
    void SetAnimations(std::vector<std::string> names, std::vector<float> durations);
    bool HasAnimation(const std::string& name) const;

private:
    std::map<int, SkeletalTrackEntry> m_tracks;
    std::vector<std::string> m_names;
    std::vector<float> m_durations;
};

class SkeletalAnimationGraphic : public Graphic {
public:
    /// The skeleton's animations and their lengths in seconds (scene data).
    std::vector<std::string> animationNames;
    std::vector<float> animationDurations;
    /// Played on track 0 at start when the track is still empty.
    std::string startingAnimation;
    bool startingLoop = false;
    /// The component's own scale on top of the state's.
    float timeScale = 1.0f;

    SkeletalAnimationState& AnimationState();

protected:
    bool ReceivesFrameCalls() const override { return true; }
    void Start() override;
    void Update() override;

private:
    void LoadAnimations();
    SkeletalAnimationState m_state;
};

} // namespace engine
