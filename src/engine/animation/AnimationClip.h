#pragma once
// Animation clips: curves bound to properties of the animated object tree, and named events at times.
// A clip is an asset shared by every animator that plays it; events added at run time reach them all.
//
// Scene data form:
//   {"name": "swim", "length": 1.0, "frameRate": 30, "wrapMode": "Loop",
//    "events": [{"time": 0.5, "functionName": "Die", "stringParameter": "", "floatParameter": 0,
//                "intParameter": 0}],
//    "curves": [{"path": "Fin", "type": "Transform", "property": "localPosition.y", "curve": <curve>}]}
// Without "length" the clip lasts until its last curve key.

#include "engine/animation/AnimationCurve.h"
#include "engine/animation/AnimatorStateInfo.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

class AnimationState;

/// A named call that a playing clip makes at a time; sent to the components of the animated object.
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;

    // Filled in when the event fires.
    bool isFiredByAnimator = false;
    bool isFiredByLegacy = false;
    AnimatorStateInfo animatorStateInfo;
    AnimatorClipInfo animatorClipInfo;
};

/// One animated float: a property of the object at path (below the animated object; "" is itself)
/// on the component of type ("Transform", or a registry name of a component that takes animated
/// values through IAnimatedProperties).
struct CurveBinding {
    std::string path;
    std::string type = "Transform";
    std::string property;
    AnimationCurve curve;
};

class AnimationClip {
public:
    AnimationClip() = default;
    explicit AnimationClip(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    /// Seconds; the explicit length when set, else the last curve key time.
    float Length() const;
    /// A negative or non-finite length is refused (error line).
    void SetLength(float seconds);
    float FrameRate() const { return m_frameRate; }
    void SetFrameRate(float fps);
    WrapMode GetWrapMode() const { return m_wrapMode; }
    void SetWrapMode(WrapMode mode) { m_wrapMode = mode; }
    /// Loop and PingPong clips repeat.
    bool IsLooping() const { return m_wrapMode == WrapMode::Loop || m_wrapMode == WrapMode::PingPong; }

    /// Events in time order (equal times keep the order they were added in).
    const std::vector<AnimationEvent>& Events() const { return m_events; }
    /// Adds a copy; refused (error line, false) when its time is not finite or its function name empty.
    bool AddEvent(const AnimationEvent& event);
    /// Replaces every event (sorted by time).
    void SetEvents(std::vector<AnimationEvent> events);
    void ClearEvents() { m_events.clear(); }

    const std::vector<CurveBinding>& Curves() const { return m_curves; }
    void SetCurve(std::string path, std::string type, std::string property, AnimationCurve curve);

    /// Parses the scene-data form; throws FieldError when malformed.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j);

private:
    std::string m_name;
    float m_length = -1; // < 0: from the curves
    float m_frameRate = 60;
    WrapMode m_wrapMode = WrapMode::Once;
    std::vector<AnimationEvent> m_events;
    std::vector<CurveBinding> m_curves;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

/// Components whose float properties clips can animate (besides the Transform's).
class IAnimatedProperties {
public:
    virtual ~IAnimatedProperties() = default;
    /// Sets a named property; false when the component has no such property.
    virtual bool SetAnimatedFloat(std::string_view property, float value) = 0;
};

/// Components that take animation events: each returns true when it handled the event's function.
class IAnimationEventReceiver {
public:
    virtual ~IAnimationEventReceiver() = default;
    virtual bool ReceiveAnimationEvent(const AnimationEvent& event) = 0;
};

class GameObject;
/// Offers the event to every live component of the object (disabled ones too, as with messages);
/// true when one handled it. A throwing receiver is logged and the others still get the event.
bool SendAnimationEvent(GameObject& target, const AnimationEvent& event);

namespace fields {
template <>
struct Traits<AnimationClipPtr> {
    static constexpr FieldKind kind = FieldKind::Json;
    /// null for a JSON null, else AnimationClip::FromJson.
    static AnimationClipPtr Read(const nlohmann::json& j, FieldReader&);
    static AnimationClipPtr Copy(const AnimationClipPtr& v, ObjectMapper&) { return v; }
};
} // namespace fields

} // namespace engine
