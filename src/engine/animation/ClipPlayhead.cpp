/*
 * Turns one growing play time into clip positions, fired events and object changes. Advance moves
 * the time and hands each stretch played to Collect, one call per loop pass, while Sample reads
 * the same time through LocalTime and writes the curve values. The time stays at zero or above and
 * is wrapped or clamped only when read, so pass numbers can be derived from it. SetTime marks the
 * playhead fresh, and the next forward Advance uses up that mark to include events lying exactly
 * at its start.
 */
#include "engine/animation/ClipPlayhead.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace engine {

void ClipPlayhead::SetTime(double seconds) {
    // An infinite time would later reach the casts to long long in LocalTime and Advance, where it
    // has no valid result.
    if (!std::isfinite(seconds)) {
        return;
    }
    m_time = std::max(0.0, seconds);
    m_fresh = true;
}

WrapMode ClipPlayhead::EffectiveWrapMode() const {
    if (m_wrapMode != WrapMode::Default) {
        return m_wrapMode;
    }
    // Without a clip the answer is Once, so an empty playhead does not count as looping.
    return m_clip ? m_clip->GetWrapMode() : WrapMode::Once;
}

bool ClipPlayhead::Looping() const {
    WrapMode mode = EffectiveWrapMode();
    return mode == WrapMode::Loop || mode == WrapMode::PingPong;
}

// Not clamped: 5 seconds into a 2 second clip gives 2.5, whether the clip loops or not.
double ClipPlayhead::NormalizedTime() const {
    const double length = m_clip ? m_clip->Length() : 0.0;
    return length > 0 ? m_time / length : 1.0;
}

double ClipPlayhead::LocalTime() const {
    if (!m_clip) {
        return 0;
    }
    const double length = m_clip->Length();
    if (length <= 0) {
        return 0;
    }
    if (!Looping()) {
        return std::min(m_time, length);
    }
    double local = std::fmod(m_time, length);
    // Odd passes run backward. With length 2 and time 2.5, fmod gives 0.5 and the pass is 1, so
    // the position is 2 - 0.5 = 1.5.
    if (EffectiveWrapMode() == WrapMode::PingPong && static_cast<long long>(m_time / length) % 2 == 1) {
        local = length - local;
    }
    return local;
}

bool ClipPlayhead::ReachedEnd() const {
    if (!m_clip) {
        return true;
    }
    const double length = m_clip->Length();
    // A looping clip of zero length counts as ended, since it has no pass to repeat.
    return !(Looping() && length > 0) && m_time >= length;
}

// Appends the events in (from, to], in seconds within one pass. Leaving out the start keeps an
// event on the border of two advances from firing twice; includeFrom adds it back for a fresh
// start or a new pass. The caller must have checked that m_clip is set.
void ClipPlayhead::Collect(double from, double to, bool includeFrom, bool mirrored, double length,
                           std::vector<AnimationEvent>& fired) const {
    const auto& events = m_clip->Events();
    // An event placed beyond the clip's end counts as lying at the end, so it can still fire.
    auto clipTime = [length](const AnimationEvent& e) { return std::clamp<double>(e.time, 0.0, length); };
    if (!mirrored) {
        for (const AnimationEvent& e : events) {
            double t = clipTime(e);
            if ((t > from || (includeFrom && t == from)) && t <= to) {
                fired.push_back(e);
            }
        }
        return;
    }
    // Backward half of a ping-pong pass: pass time x shows clip time length - x.
    const double hi = length - from;
    // With length 2, a pass from 0.5 to 1 covers clip times 1.5 down to 1. The list is walked in
    // reverse to match that direction.
    const double lo = length - to;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        double t = clipTime(*it);
        if ((t < hi || (includeFrom && t == hi)) && t >= lo) {
            fired.push_back(*it);
        }
    }
}

void ClipPlayhead::Advance(double delta, std::vector<AnimationEvent>& fired) {
    if (!m_clip || !std::isfinite(delta)) {
        return;
    }
    // Rewinding leaves m_fresh alone. Going from 1 back to 0.6 lets an event at 0.8 fire again
    // when play moves forward.
    if (delta < 0) {
        m_time = std::max(0.0, m_time + delta);
        return;
    }
    const bool fresh = m_fresh;
    m_fresh = false;
    double t0 = m_time;
    const double t1 = m_time + delta;
    m_time = t1;
    const double length = m_clip->Length();
    if (m_clip->Events().empty()) {
        return;
    }
    // Zero-length loops also take this branch, which keeps the divisions by length below valid.
    if (!(Looping() && length > 0)) {
        // Played once: the events up to the end, and nothing after it.
        double a = std::min(t0, length);
        double b = std::min(t1, length);
        // After a SetTime at or past the end, a and b both equal length and the fresh mark still
        // lets events at the very end fire once.
        if (!fresh && a >= length) {
            return;
        }
        Collect(a, b, fresh, false, length, fired);
        return;
    }
    long long p0 = static_cast<long long>(std::floor(t0 / length));
    const long long p1 = static_cast<long long>(std::floor(t1 / length));
    bool includeFrom = fresh;
    // Keeps the last kMaxPasses whole passes plus the current one: if p1 is 100, p0 becomes 84.
    // The start moves to the beginning of that pass, so its events at time 0 must be included.
    if (p1 - p0 > kMaxPasses) {
        p0 = p1 - kMaxPasses;
        t0 = static_cast<double>(p0) * length;
        includeFrom = true;
    }
    const bool pingPong = EffectiveWrapMode() == WrapMode::PingPong;
    // With length 2, going from 1.5 to 2.5 collects (1.5, 2] in pass 0 and [0, 0.5] in pass 1.
    // Passes after the first include their start because no earlier interval covered it.
    for (long long k = p0; k <= p1; ++k) {
        const double base = static_cast<double>(k) * length;
        const double a = k == p0 ? std::max(0.0, t0 - base) : 0.0;
        const double b = k == p1 ? std::min(length, t1 - base) : length;
        Collect(a, b, k != p0 || includeFrom, pingPong && k % 2 == 1, length, fired);
    }
}

namespace {

/// Transform values gathered over one sample so that each transform is written once.
struct PoseWrite {
    // An axis left unset has no curve and keeps the transform's current value.
    std::optional<float> position[3];
    std::optional<float> scale[3];
    std::optional<float> euler[3];
};

// Gives 0, 1 or 2 for a property made of exactly the prefix, a dot and x, y or z, else -1. The
// length check stops "localEulerAnglesRaw.x" from matching "localEulerAngles".
int Axis(std::string_view property, std::string_view prefix) {
    if (property.size() != prefix.size() + 2 || property.substr(0, prefix.size()) != prefix ||
        property[prefix.size()] != '.') {
        return -1;
    }
    char c = property.back();
    return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : -1;
}

bool AddTransformValue(PoseWrite& pose, std::string_view property, float value) {
    int axis;
    if ((axis = Axis(property, "localPosition")) >= 0 || (axis = Axis(property, "m_LocalPosition")) >= 0) {
        pose.position[axis] = value;
    } else if ((axis = Axis(property, "localScale")) >= 0 || (axis = Axis(property, "m_LocalScale")) >= 0) {
        pose.scale[axis] = value;
    } else if ((axis = Axis(property, "localEulerAngles")) >= 0 ||
               (axis = Axis(property, "localEulerAnglesRaw")) >= 0) {
        pose.euler[axis] = value;
    } else {
        return false;
    }
    return true;
}

// Merges the animated axes into the current vectors and calls a setter only when at least one of
// its axes was given.
void ApplyPose(Transform& t, const PoseWrite& pose) {
    auto merge = [](glm::vec3 v, const std::optional<float>* parts, bool& any) {
        for (int i = 0; i < 3; ++i) {
            if (parts[i]) {
                v[i] = *parts[i];
                any = true;
            }
        }
        return v;
    };
    bool any = false;
    glm::vec3 p = merge(t.LocalPosition(), pose.position, any);
    if (any) {
        t.SetLocalPosition(p);
    }
    any = false;
    glm::vec3 s = merge(t.LocalScale(), pose.scale, any);
    if (any) {
        t.SetLocalScale(s);
    }
    any = false;
    glm::vec3 e = merge(t.LocalEulerAngles(), pose.euler, any);
    if (any) {
        t.SetLocalEulerAngles(e);
    }
}

} // namespace

// Transform values are gathered first and written after the loop, whereas active flags and
// component properties take effect as their curve is reached. A binding that cannot be resolved is
// skipped and the others still apply.
void ClipPlayhead::Sample(GameObject& root) {
    if (!m_clip || m_clip->Curves().empty()) {
        return;
    }
    const float local = static_cast<float>(LocalTime());
    std::map<Transform*, PoseWrite> poses;
    for (const CurveBinding& b : m_clip->Curves()) {
        Transform* target = b.path.empty() ? root.transform() : root.transform()->Find(b.path);
        // Identifies the binding in m_reported, so a missing target warns once per playhead and
        // not on each sample.
        const std::string key = b.path + "|" + b.type + "|" + b.property;
        auto reportOnce = [&](const std::string& why) {
            if (m_reported.insert(key).second) {
                log::Warning("Clip \"" + m_clip->Name() + "\" on \"" + root.Name() + "\": " + why);
            }
        };
        if (!target) {
            reportOnce("no object at path \"" + b.path + "\"");
            continue;
        }
        const float value = b.curve.Evaluate(local);
        if (b.type == "Transform") {
            if (!AddTransformValue(poses[target], b.property, value)) {
                reportOnce("the transform has no animatable property \"" + b.property + "\"");
            }
            continue;
        }
        if (b.type == "GameObject") {
            if (b.property == "m_IsActive" || b.property == "active") {
                target->gameObject()->SetActive(value > 0.5f);
            } else {
                reportOnce("the object has no animatable property \"" + b.property + "\"");
            }
            continue;
        }
        Component* component = target->gameObject()->GetComponent(b.type);
        // The cast gives null for a null component too, so a missing component, one without
        // animated properties and an unknown property share one warning.
        auto* animated = dynamic_cast<IAnimatedProperties*>(component);
        if (!animated || !animated->SetAnimatedFloat(b.property, value)) {
            reportOnce("no " + b.type + " with the animatable property \"" + b.property + "\"");
        }
    }
    for (auto& [t, pose] : poses) {
        ApplyPose(*t, pose);
    }
}

} // namespace engine
