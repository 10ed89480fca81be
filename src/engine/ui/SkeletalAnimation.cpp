/*
 * Keeps time for named animations on numbered tracks and reports when they reach their end. The
 * graphic component copies its name and length lists into the state, starts the initial animation
 * and passes on the scaled frame time. SetAnimation fixes an entry's duration when it is created;
 * Update then advances the entries and calls onComplete after the walk.
 */
#include "engine/ui/SkeletalAnimation.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

// With duration 2 and track time 5, a loop gives 1 and a single play gives 2. An unknown length
// returns the raw track time, and a zero length returns 0, which also avoids fmod by zero.
float SkeletalTrackEntry::AnimationTime() const {
    if (duration <= 0) {
        return duration < 0 ? trackTime : 0.0f;
    }
    return loop ? std::fmod(trackTime, duration) : std::min(trackTime, duration);
}

// Names and lengths pair up by index. Tracks already playing keep the duration they were given.
void SkeletalAnimationState::SetAnimations(std::vector<std::string> names, std::vector<float> durations) {
    m_names = std::move(names);
    m_durations = std::move(durations);
}

bool SkeletalAnimationState::HasAnimation(const std::string& name) const {
    return m_names.empty() || std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

SkeletalTrackEntry* SkeletalAnimationState::SetAnimation(int trackIndex, const std::string& name, bool loop) {
    if (trackIndex < 0) {
        log::Error("SetAnimation: track index " + std::to_string(trackIndex) + " is negative");
        return nullptr;
    }
    if (!HasAnimation(name)) {
        log::Error("SetAnimation: the skeleton has no animation \"" + name + "\"");
        return nullptr;
    }
    // A fresh entry restarts the time, loop count and completion flag, even when the same
    // animation is already playing.
    SkeletalTrackEntry entry;
    entry.trackIndex = trackIndex;
    entry.animation = name;
    entry.loop = loop;
    auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it != m_names.end()) {
        std::size_t i = static_cast<std::size_t>(it - m_names.begin());
        // A missing, negative or non-finite length leaves the duration at -1, meaning unknown.
        if (i < m_durations.size() && std::isfinite(m_durations[i]) && m_durations[i] >= 0) {
            entry.duration = m_durations[i];
        }
    }
    m_tracks[trackIndex] = entry;
    // The pointer refers into the map: adding other tracks leaves it valid, but clearing this
    // track ends its life, and a later SetAnimation here overwrites the entry in place.
    return &m_tracks[trackIndex];
}

SkeletalTrackEntry* SkeletalAnimationState::GetCurrent(int trackIndex) {
    // Uses find because operator[] would create an empty track.
    auto it = m_tracks.find(trackIndex);
    return it == m_tracks.end() ? nullptr : &it->second;
}

void SkeletalAnimationState::ClearTrack(int trackIndex) {
    m_tracks.erase(trackIndex);
}

void SkeletalAnimationState::ClearTracks() {
    m_tracks.clear();
}

void SkeletalAnimationState::Update(float deltaTime) {
    // A NaN added to a track time would stay there for good, so the whole step is dropped.
    if (!std::isfinite(deltaTime) || !std::isfinite(timeScale)) {
        log::Error("Skeletal animation: non-finite time step or scale; frame skipped");
        return;
    }
    // Completion callbacks may change the tracks: collect them, run them after the walk.
    std::vector<std::pair<int, std::string>> completed;
    for (auto& [index, e] : m_tracks) {
        if (!std::isfinite(e.timeScale)) {
            continue;
        }
        e.trackTime += deltaTime * timeScale * e.timeScale;
        if (e.duration < 0) {
            continue;
        }
        if (e.loop) {
            if (e.duration == 0) {
                continue; // an empty loop has no end to reach
            }
            // Once per frame even when a long step passes several ends (a stall must not flood listeners).
            int loops = static_cast<int>(std::min(e.trackTime / e.duration, 1e9f));
            if (loops > e.completedLoops) {
                e.completedLoops = loops;
                completed.emplace_back(index, e.animation);
            }
        } else if (!e.complete && e.trackTime >= e.duration) {
            // Latches, so a single play reports its end once although its track time keeps
            // growing.
            e.complete = true;
            completed.emplace_back(index, e.animation);
        }
    }
    // The list holds copies of the names, so a callback may clear or replace the track it is told
    // about.
    for (const auto& [index, name] : completed) {
        onComplete.Invoke(index, name);
    }
}

SkeletalAnimationState& SkeletalAnimationGraphic::AnimationState() {
    LoadAnimations();
    return m_state;
}

void SkeletalAnimationGraphic::LoadAnimations() {
    // Fields may be set after the component was added; the lists are small, so copy on each use.
    m_state.SetAnimations(animationNames, animationDurations);
}

void SkeletalAnimationGraphic::Start() {
    LoadAnimations();
    // An animation a script has already put on track 0 takes precedence over the starting one.
    if (!startingAnimation.empty() && !m_state.GetCurrent(0)) {
        m_state.SetAnimation(0, startingAnimation, startingLoop);
    }
}

void SkeletalAnimationGraphic::Update() {
    // A non-finite component scale counts as 1. The scales multiply: a 0.1 s frame with component
    // 2, state 0.5 and entry 3 advances the track by 0.3 s.
    float scale = std::isfinite(timeScale) ? timeScale : 1.0f;
    m_state.Update(static_cast<float>(engine().GetTime().deltaTime) * scale);
}

} // namespace engine
