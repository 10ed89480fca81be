#pragma once
// The legacy animation component: a set of named clips played directly (no state machine). Playing
// one clip stops the others. A clip that plays once stops at its end and rewinds; ClampForever holds
// its last pose and keeps playing. Events go to the object's components like the animator's.

#include "engine/Component.h"
#include "engine/animation/AnimationSystem.h"
#include "engine/animation/ClipPlayhead.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One clip of a legacy animation, with its own time, speed and wrap mode.
class AnimationState {
public:
    AnimationState(std::string name, AnimationClipPtr clip);

    const std::string& name() const { return m_name; }
    const AnimationClipPtr& clip() const { return m_playhead.Clip(); }
    float length() const { return m_playhead.Clip() ? m_playhead.Clip()->Length() : 0.0f; }
    float time() const { return static_cast<float>(m_playhead.Time()); }
    void SetTime(float seconds) { m_playhead.SetTime(seconds); }
    float normalizedTime() const { return static_cast<float>(m_playhead.NormalizedTime()); }
    void SetNormalizedTime(float t) { m_playhead.SetTime(static_cast<double>(t) * length()); }
    float speed = 1;
    float weight = 1;
    bool enabled = false; // playing
    WrapMode wrapMode() const { return m_playhead.EffectiveWrapMode(); }
    void SetWrapMode(WrapMode mode) { m_playhead.SetWrapMode(mode); }

private:
    friend class Animation;
    std::string m_name;
    ClipPlayhead m_playhead;
};

class Animation : public Component, public AnimatedComponent {
public:
    /// The default clip (played by Play() and, with playAutomatically, when enabled).
    AnimationClipPtr clip;
    /// Clips in scene data; each becomes a state under its clip name.
    std::vector<AnimationClipPtr> clips;
    bool playAutomatically = true;
    /// Applied to states added from now on (Default: each clip's own mode).
    WrapMode wrapMode = WrapMode::Default;
    bool animatePhysics = false;

    /// Plays the default clip; false without one.
    bool Play();
    /// Plays the named state from its start (stopping the others); false when there is none.
    bool Play(std::string_view name);
    /// As Play: states do not blend.
    bool CrossFade(std::string_view name, float fadeLength = 0.3f);
    void Stop();
    void Stop(std::string_view name);
    void Rewind();
    void Rewind(std::string_view name);
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const;
    /// Writes the current pose of every playing state without moving time.
    void Sample();

    /// Adds (or replaces) the state name for clip.
    void AddClip(AnimationClipPtr clip, std::string name);
    void RemoveClip(std::string_view name);
    int GetClipCount() const { return static_cast<int>(m_states.size()); }
    AnimationClipPtr GetClip(std::string_view name) const;
    /// The state of that name, or null.
    AnimationState* GetState(std::string_view name);

    void StepAnimation(double deltaTime, double unscaledDeltaTime) override;
    bool SteppedInFixedStep() const override { return animatePhysics; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void EnsureStates();
    void SendEvents(std::vector<AnimationEvent>& fired, const std::string& stateName);

    std::vector<std::unique_ptr<AnimationState>> m_states;
    bool m_statesBuilt = false;
    std::set<std::string> m_warned;
    std::shared_ptr<AnimationSystem> m_system;
};

} // namespace engine
