#pragma once
// Plays one clip: advances its time, collects the events passed on the way (once per pass of a
// looping clip) and writes the clip's curves to the animated object tree.

#include "engine/animation/AnimationClip.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class GameObject;

/// The time of one clip being played; shared by the animator's states and the legacy animation.
class ClipPlayhead {
public:
    ClipPlayhead() = default;
    explicit ClipPlayhead(AnimationClipPtr clip) : m_clip(std::move(clip)) {}

    const AnimationClipPtr& Clip() const { return m_clip; }
    /// Seconds played since the start; keeps growing across loop passes.
    double Time() const { return m_time; }
    /// Sets the time without firing events; the next advance continues from there.
    void SetTime(double seconds);
    /// Time / clip length (1 for an empty clip, which is over at once).
    double NormalizedTime() const;
    /// The position within the clip: wrapped for looping clips, clamped for the others.
    double LocalTime() const;
    /// A clip that does not loop has reached its end.
    bool ReachedEnd() const;
    /// Plays with this wrap mode instead of the clip's (Default: the clip's own).
    void SetWrapMode(WrapMode mode) { m_wrapMode = mode; }
    /// The wrap mode in effect.
    WrapMode EffectiveWrapMode() const;
    bool Looping() const;

    /// Moves forward by delta seconds and appends every event passed (events at the start fire on
    /// the first advance after a start or a SetTime). A negative delta moves back without events.
    /// At most kMaxPasses loop passes fire in one advance; a huge step skips the older ones.
    void Advance(double delta, std::vector<AnimationEvent>& fired);
    /// Writes the curves at LocalTime() to the object tree below root.
    void Sample(GameObject& root);

    static constexpr long long kMaxPasses = 16;

private:
    void Collect(double from, double to, bool includeFrom, bool mirrored, double length,
                 std::vector<AnimationEvent>& fired) const;

    AnimationClipPtr m_clip;
    double m_time = 0;
    WrapMode m_wrapMode = WrapMode::Default;
    bool m_fresh = true;              // the next advance includes events at its starting time
    std::set<std::string> m_reported; // missing targets already logged
};

} // namespace engine
