// Script registration of animation (module "Engine"): the animator with its state, clip and
// transition information and its modes, the legacy Animation with its states, clips and their
// events, curves with their keyframes, and the wrap modes.

#include "binding/Binding.h"
#include "engine/Object.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hall::enginetypes {

namespace {

// Sent as the normalized time when a script leaves that argument out. Minus infinity is no
// position within a state, so an omitted time stays distinct from an explicit 0.
constexpr float kFromStart = -std::numeric_limits<float>::infinity();

// --- AnimatorStateInfo, AnimatorClipInfo, AnimatorTransitionInfo ---
using InfoB = binding::ClassBuilder<engine::AnimatorStateInfo>;
// The entries are read-only because a script holds a copy: CurrentState and NextState return the
// information by value, so a write could not reach the animator anyway.
const binding::Member kInfoMembers[] = {
    InfoB::ReadOnly<&engine::AnimatorStateInfo::fullPathHash>("fullPathHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::shortNameHash>("shortNameHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::tagHash>("tagHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::normalizedTime>("normalizedTime"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::length>("length"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::speed>("speed"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::speedMultiplier>("speedMultiplier"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::loop>("loop"),
    InfoB::Method<&engine::AnimatorStateInfo::IsName>("IsName"),
    InfoB::Method<&engine::AnimatorStateInfo::IsTag>("IsTag"),
};

// Copies the shared pointer, so a script that keeps the clip holds its own share of it and does
// not depend on how long the info lives.
std::shared_ptr<engine::AnimationClip> InfoClip(const engine::AnimatorClipInfo& info) {
    return info.clip;
}
using ClipInfoB = binding::ClassBuilder<engine::AnimatorClipInfo>;
const binding::Member kClipInfoMembers[] = {
    ClipInfoB::ReadOnly<&InfoClip>("clip"),
    ClipInfoB::ReadOnly<&engine::AnimatorClipInfo::weight>("weight"),
};

/// States switch without blending, so an animator is never between two states: the information of
/// a transition in progress is always the empty one (no names, time 0), as IsInTransition says.
struct AnimatorTransitionInfo {
    // The zeros and false below are the values scripts read from TransitionInfo, which returns a
    // default-constructed object.
    int fullPathHash = 0;
    int nameHash = 0;
    int userNameHash = 0;
    float normalizedTime = 0;
    float duration = 0;
    bool anyState = false;
    // Accepts the transition's short name or its full path, by hash. The nameHash test comes first
    // so that the empty information matches nothing: with both hashes 0, a name that happened to
    // hash to 0 would otherwise count as a match.
    bool IsName(std::string_view name) const {
        const int h = engine::AnimatorStringToHash(name);
        return nameHash != 0 && (h == nameHash || h == fullPathHash);
    }
    // Zero stands for "no user name" here too, so the empty information answers false whatever
    // name is asked.
    bool IsUserName(std::string_view name) const {
        return userNameHash != 0 && engine::AnimatorStringToHash(name) == userNameHash;
    }
};
using TransitionB = binding::ClassBuilder<AnimatorTransitionInfo>;
const binding::Member kTransitionMembers[] = {
    TransitionB::ReadOnly<&AnimatorTransitionInfo::fullPathHash>("fullPathHash"),
    TransitionB::ReadOnly<&AnimatorTransitionInfo::nameHash>("nameHash"),
    TransitionB::ReadOnly<&AnimatorTransitionInfo::userNameHash>("userNameHash"),
    TransitionB::ReadOnly<&AnimatorTransitionInfo::normalizedTime>("normalizedTime"),
    TransitionB::ReadOnly<&AnimatorTransitionInfo::duration>("duration"),
    TransitionB::ReadOnly<&AnimatorTransitionInfo::anyState>("anyState"),
    TransitionB::Method<&AnimatorTransitionInfo::IsName>("IsName"),
    TransitionB::Method<&AnimatorTransitionInfo::IsUserName>("IsUserName"),
};

// --- Animator ---
void PlayByName(engine::Animator& self, std::string_view stateName, std::optional<int> layer,
                std::optional<float> normalizedTime) {
    // A missing layer is passed on as -1, not as 0 like in the state queries further down.
    // Play("Run") thus becomes Play("Run", -1, minus infinity), while Play("Run", 0, 0.5) goes
    // through unchanged.
    self.Play(stateName, layer.value_or(-1), normalizedTime.value_or(kFromStart));
}
// Shares the script name "Play" with PlayByName; the first argument, a number here and a string
// there, tells the two apart. The defaults must stay the same in both, or a state would start
// differently by hash than by name.
void PlayByHash(engine::Animator& self, int stateHash, std::optional<int> layer,
                std::optional<float> normalizedTime) {
    self.Play(stateHash, layer.value_or(-1), normalizedTime.value_or(kFromStart));
}
// The duration is required, unlike in the legacy CrossFadeNamed, which has a default. Layer and
// time fall back as in PlayByName.
void CrossFade(engine::Animator& self, std::string_view stateName, float duration, std::optional<int> layer,
               std::optional<float> normalizedTime) {
    self.CrossFade(stateName, duration, layer.value_or(-1), normalizedTime.value_or(kFromStart));
}
// A query needs one definite layer, so leaving it out means layer 0, the same default that
// NextState, CurrentClips and InTransition use.
engine::AnimatorStateInfo CurrentState(const engine::Animator& self, std::optional<int> layer) {
    return self.GetCurrentAnimatorStateInfo(layer.value_or(0));
}
engine::AnimatorStateInfo NextState(const engine::Animator& self, std::optional<int> layer) {
    return self.GetNextAnimatorStateInfo(layer.value_or(0));
}
std::vector<engine::AnimatorClipInfo> CurrentClips(const engine::Animator& self, std::optional<int> layer) {
    return self.GetCurrentAnimatorClipInfo(layer.value_or(0));
}
bool InTransition(const engine::Animator& self, std::optional<int> layer) {
    return self.IsInTransition(layer.value_or(0));
}
// Both parameters are ignored but keep their place in the signature, so scripts can call it on an
// animator with or without a layer. The result is the empty information for whatever layer number
// is given.
AnimatorTransitionInfo TransitionInfo(const engine::Animator& /*self*/, std::optional<int> /*layer*/) {
    return {};
}
engine::AnimatorUpdateMode UpdateMode(const engine::Animator& self) {
    return self.updateMode;
}
void SetUpdateMode(engine::Animator& self, engine::AnimatorUpdateMode mode) {
    self.updateMode = mode;
}
engine::AnimatorCullingMode CullingMode(const engine::Animator& self) {
    return self.cullingMode;
}
void SetCullingMode(engine::Animator& self, engine::AnimatorCullingMode mode) {
    self.cullingMode = mode;
}

using AnimatorB = binding::ClassBuilder<engine::Animator>;
// The speed is read straight from the field but written through SetSpeed, so a script assignment
// does not bypass the setter. The two "Play" entries are overloads of one script method, and the
// script's "Update" is the engine's Advance. StringToHash is static, so scripts call it on the
// class, without an animator.
const binding::Member kAnimatorMembers[] = {
    AnimatorB::Property<&engine::Animator::speed, &engine::Animator::SetSpeed>("speed"),
    AnimatorB::Property<&UpdateMode, &SetUpdateMode>("updateMode"),
    AnimatorB::Property<&CullingMode, &SetCullingMode>("cullingMode"),
    AnimatorB::Property<&engine::Animator::applyRootMotion>("applyRootMotion"),
    AnimatorB::ReadOnly<&engine::Animator::layerCount>("layerCount"),
    AnimatorB::ReadOnly<&engine::Animator::isInitialized>("isInitialized"),
    AnimatorB::Method<&PlayByName>("Play"),
    AnimatorB::Method<&PlayByHash>("Play"),
    AnimatorB::Method<&CrossFade>("CrossFade"),
    AnimatorB::Method<&engine::Animator::HasState>("HasState"),
    AnimatorB::Method<&engine::Animator::SetFloat>("SetFloat"),
    AnimatorB::Method<&engine::Animator::SetInteger>("SetInteger"),
    AnimatorB::Method<&engine::Animator::SetBool>("SetBool"),
    AnimatorB::Method<&engine::Animator::SetTrigger>("SetTrigger"),
    AnimatorB::Method<&engine::Animator::ResetTrigger>("ResetTrigger"),
    AnimatorB::Method<&engine::Animator::GetFloat>("GetFloat"),
    AnimatorB::Method<&engine::Animator::GetInteger>("GetInteger"),
    AnimatorB::Method<&engine::Animator::GetBool>("GetBool"),
    AnimatorB::Method<&CurrentState>("GetCurrentAnimatorStateInfo"),
    AnimatorB::Method<&NextState>("GetNextAnimatorStateInfo"),
    AnimatorB::Method<&CurrentClips>("GetCurrentAnimatorClipInfo"),
    AnimatorB::Method<&InTransition>("IsInTransition"),
    AnimatorB::Method<&TransitionInfo>("GetAnimatorTransitionInfo"),
    AnimatorB::Method<&engine::Animator::Rebind>("Rebind"),
    AnimatorB::Method<&engine::Animator::Advance>("Update"),
    AnimatorB::Static<&engine::Animator::StringToHash>("StringToHash"),
};

// --- Keyframe and AnimationCurve ---
using KeyB = binding::ClassBuilder<engine::Keyframe>;
struct KeyArgs {};
// Left-out tangents become 0, a flat key: New(1, 5) gives time 1, value 5 and both tangents 0. The
// numbers are not tested at this point; AddKeyframe, MoveKey and SetKeys test time and value when
// the key reaches a curve.
engine::Keyframe MakeKey(float time, float value, std::optional<float> inTangent,
                         std::optional<float> outTangent) {
    return {time, value, inTangent.value_or(0), outTangent.value_or(0)};
}
// "New" is registered as a static function, not as a constructor entry, because MakeKey has to
// fill in the optional tangents.
const binding::Member kKeyMembers[] = {
    KeyB::Static<&MakeKey>("New"),
    KeyB::Property<&engine::Keyframe::time>("time"),
    KeyB::Property<&engine::Keyframe::value>("value"),
    KeyB::Property<&engine::Keyframe::inTangent>("inTangent"),
    KeyB::Property<&engine::Keyframe::outTangent>("outTangent"),
};

using Curve = engine::AnimationCurve;
using CurvePtr = std::shared_ptr<Curve>;
// Without a key list the curve starts empty, with length 0, ready for AddKey.
std::shared_ptr<Curve> NewCurve(std::optional<std::vector<engine::Keyframe>> keys) {
    return std::make_shared<Curve>(keys.value_or(std::vector<engine::Keyframe>{}));
}
// Refuses NaN and both infinities in time and value. NaN compares false with every number, so a
// key at such a time would have no place in an order by time. Tangents are not looked at and pass
// through as given.
void CheckFiniteKey(const engine::Keyframe& k) {
    if (!std::isfinite(k.time) || !std::isfinite(k.value))
        throw std::invalid_argument("AnimationCurve: a key's time and value must be finite numbers");
}
float Evaluate(const Curve& c, float t) {
    return c.Evaluate(t);
}
// The temporary key exists for the check alone; the curve receives just time and value, so this
// form leaves the tangents to the curve, while AddKeyframe hands over the ones the script set. In
// both, the curve's own result goes back to the script.
int AddKeyAt(Curve& c, float time, float value) {
    CheckFiniteKey({time, value});
    return c.AddKey(time, value);
}
int AddKeyframe(Curve& c, const engine::Keyframe& key) {
    CheckFiniteKey(key);
    return c.AddKey(key);
}
// Indices count from 0, not from 1 as in Lua tables. With three keys, 0 to 2 pass and 3 throws
// "MoveKey: index 3 out of range (length 3)"; on an empty curve no index passes. The argument
// called what puts the script's method name into the message.
void CheckIndex(const Curve& c, int index, const char* what) {
    if (index < 0 || index >= c.Length())
        throw std::out_of_range(std::string(what) + ": index " + std::to_string(index) +
                                " out of range (length " + std::to_string(c.Length()) + ")");
}
// Both checks come before the curve is touched, so a refused call leaves its keys as they were.
int MoveKey(Curve& c, int index, const engine::Keyframe& key) {
    CheckIndex(c, index, "MoveKey");
    CheckFiniteKey(key);
    return c.MoveKey(index, key);
}
void RemoveKey(Curve& c, int index) {
    CheckIndex(c, index, "RemoveKey");
    c.RemoveKey(index);
}
// Returns a copy, so changing a Keyframe taken from this list does not change the curve. The
// script has to hand the key back through MoveKey or assign the whole list to keys.
std::vector<engine::Keyframe> Keys(const Curve& c) {
    return c.Keys();
}
void SetKeys(Curve& c, std::vector<engine::Keyframe> keys) {
    // The whole list is checked before anything is replaced; one bad key throws while the curve
    // still has its old keys.
    for (const auto& k : keys)
        CheckFiniteKey(k);
    // The curve is rebuilt from the keys alone, which carry no wrap modes, so both are saved here
    // and set again afterwards. Without that, assigning keys from a script would lose them.
    const engine::WrapMode pre = c.PreWrapMode(), post = c.PostWrapMode();
    // Assigns into the existing object instead of making a new one, so everyone who shares this
    // curve sees the new keys.
    c = Curve(std::move(keys));
    c.SetPreWrapMode(pre);
    c.SetPostWrapMode(post);
}
// The factory's result is moved into a shared pointer, because AnimationCurve is registered with
// shared ownership. EaseInOut and ConstantCurve do the same.
CurvePtr Linear(float t0, float v0, float t1, float v1) {
    return std::make_shared<Curve>(Curve::Linear(t0, v0, t1, v1));
}
CurvePtr EaseInOut(float t0, float v0, float t1, float v1) {
    return std::make_shared<Curve>(Curve::EaseInOut(t0, v0, t1, v1));
}
// The argument order differs from Linear and EaseInOut: two times first, then the one value.
// Constant(0, 2, 5) holds 5 with keys' times given as 0 and 2, not a run from value 2 to 5.
CurvePtr ConstantCurve(float t0, float t1, float value) {
    return std::make_shared<Curve>(Curve::Constant(t0, t1, value));
}

using CurveB = binding::ClassBuilder<Curve>;
// "AddKey" has two overloads, told apart by their arguments: two numbers, or one Keyframe. The
// "length" entry is the number of keys, not a duration, and has no setter because it follows from
// the keys.
const binding::Member kCurveMembers[] = {
    CurveB::Static<&NewCurve>("New"),
    CurveB::Method<&Evaluate>("Evaluate"),
    CurveB::Method<&AddKeyAt>("AddKey"),
    CurveB::Method<&AddKeyframe>("AddKey"),
    CurveB::Method<&MoveKey>("MoveKey"),
    CurveB::Method<&RemoveKey>("RemoveKey"),
    CurveB::Property<&Keys, &SetKeys>("keys"),
    CurveB::ReadOnly<&Curve::Length>("length"),
    CurveB::Property<&Curve::PreWrapMode, &Curve::SetPreWrapMode>("preWrapMode"),
    CurveB::Property<&Curve::PostWrapMode, &Curve::SetPostWrapMode>("postWrapMode"),
    CurveB::Static<&Linear>("Linear"),
    CurveB::Static<&EaseInOut>("EaseInOut"),
    CurveB::Static<&ConstantCurve>("Constant"),
};

// --- AnimationClip and AnimationEvent ---
using ClipPtr = engine::AnimationClipPtr;
// A clip made without a name gets the empty string, so reading name gives a string rather than
// nil; it can be set later.
ClipPtr NewClip(std::optional<std::string> name) {
    return std::make_shared<engine::AnimationClip>(name.value_or(""));
}
std::string ClipName(const engine::AnimationClip& c) {
    return c.Name();
}
void SetClipName(engine::AnimationClip& c, std::string name) {
    c.SetName(std::move(name));
}
// Hands out copies of the events. Editing one of them does not alter the clip; changes go through
// AddEvent and ClearEvents.
std::vector<engine::AnimationEvent> ClipEvents(const engine::AnimationClip& c) {
    return c.Events();
}
// The clip reports a refused event by returning false. That is turned into a script error here,
// since a script could easily overlook an unused result and wait for an event that was not added.
void AddClipEvent(engine::AnimationClip& c, const engine::AnimationEvent& e) {
    if (!c.AddEvent(e))
        throw std::invalid_argument("AddEvent: the event needs a finite time and a function name");
}
using ClipB = binding::ClassBuilder<engine::AnimationClip>;
const binding::Member kClipMembers[] = {
    ClipB::Static<&NewClip>("New"),
    ClipB::Property<&ClipName, &SetClipName>("name"),
    ClipB::Property<&engine::AnimationClip::Length, &engine::AnimationClip::SetLength>("length"),
    ClipB::Property<&engine::AnimationClip::FrameRate, &engine::AnimationClip::SetFrameRate>("frameRate"),
    ClipB::Property<&engine::AnimationClip::GetWrapMode, &engine::AnimationClip::SetWrapMode>("wrapMode"),
    ClipB::ReadOnly<&engine::AnimationClip::IsLooping>("isLooping"),
    ClipB::ReadOnly<&ClipEvents>("events"),
    ClipB::Method<&AddClipEvent>("AddEvent"),
    ClipB::Method<&engine::AnimationClip::ClearEvents>("ClearEvents"),
};

using EventB = binding::ClassBuilder<engine::AnimationEvent>;
// A script creates an empty event, fills in its fields and passes it to AddEvent, which is where
// time and function name are checked. The entries about who fired the event and in which state are
// read-only, as they are not the script's to choose.
const binding::Member kEventMembers[] = {
    EventB::Constructor<>(),
    EventB::Property<&engine::AnimationEvent::time>("time"),
    EventB::Property<&engine::AnimationEvent::functionName>("functionName"),
    EventB::Property<&engine::AnimationEvent::stringParameter>("stringParameter"),
    EventB::Property<&engine::AnimationEvent::floatParameter>("floatParameter"),
    EventB::Property<&engine::AnimationEvent::intParameter>("intParameter"),
    EventB::ReadOnly<&engine::AnimationEvent::isFiredByAnimator>("isFiredByAnimator"),
    EventB::ReadOnly<&engine::AnimationEvent::isFiredByLegacy>("isFiredByLegacy"),
    EventB::ReadOnly<&engine::AnimationEvent::animatorStateInfo>("animatorStateInfo"),
    EventB::ReadOnly<&engine::AnimationEvent::animatorClipInfo>("animatorClipInfo"),
};

// --- Animation (legacy) and AnimationState ---
/// A legacy state as scripts hold it: the animation and the state's name, looked up on each use, so
/// a state removed (or an animation destroyed) reads as an error instead of freed memory.
struct ScriptAnimationState {
    // A handle instead of a pointer, because a script may keep this object after the animation is
    // destroyed; the handle then gives null.
    engine::Handle<engine::Animation> animation;
    // An own copy of the key used for the lookup. As the state is found by name, one that is
    // removed and added again under the same name is reached by the old object too.
    std::string name;

    // The accessors below go through here on each call. The reference is meant for immediate use:
    // storing it would bring back the dangling access that the lookup avoids.
    engine::AnimationState& Get() const {
        engine::Animation* a = animation.Get();
        // A destroyed animation and an unknown state both end in null, so the single test below
        // covers the two cases with one error.
        engine::AnimationState* s = a ? a->GetState(name) : nullptr;
        if (!s)
            throw std::runtime_error("AnimationState '" + name + "' no longer exists");
        return *s;
    }
};
// Asks the live state rather than returning the stored name, so even reading the name raises the
// error once the state is gone.
std::string StateName(const ScriptAnimationState& s) {
    return s.Get().name();
}
ClipPtr StateClip(const ScriptAnimationState& s) {
    return s.Get().clip();
}
float StateLength(const ScriptAnimationState& s) {
    return s.Get().length();
}
float StateTime(const ScriptAnimationState& s) {
    return s.Get().time();
}
// The number is tested before the state is looked up, so a NaN is reported as a bad number even if
// the state no longer exists. The setters for normalizedTime and speed keep the same order.
void SetStateTime(ScriptAnimationState& s, float t) {
    if (!std::isfinite(t))
        throw std::invalid_argument("AnimationState.time must be a finite number");
    s.Get().SetTime(t);
}
float StateNormalizedTime(const ScriptAnimationState& s) {
    return s.Get().normalizedTime();
}
// Finite is the one condition here; values below 0 or above 1 are passed on to the state.
void SetStateNormalizedTime(ScriptAnimationState& s, float t) {
    if (!std::isfinite(t))
        throw std::invalid_argument("AnimationState.normalizedTime must be a finite number");
    s.Get().SetNormalizedTime(t);
}
float StateSpeed(const ScriptAnimationState& s) {
    return s.Get().speed;
}
// Zero and negative speeds pass the test; NaN and infinities are refused.
void SetStateSpeed(ScriptAnimationState& s, float v) {
    if (!std::isfinite(v))
        throw std::invalid_argument("AnimationState.speed must be a finite number");
    s.Get().speed = v;
}
float StateWeight(const ScriptAnimationState& s) {
    return s.Get().weight;
}
void SetStateWeight(ScriptAnimationState& s, float v) {
    s.Get().weight = v;
}
bool StateEnabled(const ScriptAnimationState& s) {
    return s.Get().enabled;
}
// The wrap mode of this one state, separate from the one on the whole Animation, which
// AnimationWrapMode reads.
engine::WrapMode StateWrapMode(const ScriptAnimationState& s) {
    return s.Get().wrapMode();
}
void SetStateWrapMode(ScriptAnimationState& s, engine::WrapMode mode) {
    s.Get().SetWrapMode(mode);
}
using StateB = binding::ClassBuilder<ScriptAnimationState>;
// The name, clip, length and enabled entries have no setter. The others write through to the state
// inside the animation, so two script objects for the same state see each other's changes.
const binding::Member kStateMembers[] = {
    StateB::ReadOnly<&StateName>("name"),
    StateB::ReadOnly<&StateClip>("clip"),
    StateB::ReadOnly<&StateLength>("length"),
    StateB::ReadOnly<&StateEnabled>("enabled"),
    StateB::Property<&StateTime, &SetStateTime>("time"),
    StateB::Property<&StateNormalizedTime, &SetStateNormalizedTime>("normalizedTime"),
    StateB::Property<&StateSpeed, &SetStateSpeed>("speed"),
    StateB::Property<&StateWeight, &SetStateWeight>("weight"),
    StateB::Property<&StateWrapMode, &SetStateWrapMode>("wrapMode"),
};

// Scripts may call Play with or without a name, and a member entry binds one function, so each
// form has its own wrapper. Stop and Rewind are split in the same way.
bool PlayDefault(engine::Animation& self) {
    return self.Play();
}
bool PlayNamed(engine::Animation& self, std::string_view name) {
    return self.Play(name);
}
// The fade length defaults to 0.3 when absent. An explicit 0 is kept, since value_or replaces a
// missing value and not a zero.
bool CrossFadeNamed(engine::Animation& self, std::string_view name, std::optional<float> fadeLength) {
    return self.CrossFade(name, fadeLength.value_or(0.3f));
}
void StopAll(engine::Animation& self) {
    self.Stop();
}
void StopNamed(engine::Animation& self, std::string_view name) {
    self.Stop(name);
}
void RewindAll(engine::Animation& self) {
    self.Rewind();
}
void RewindNamed(engine::Animation& self, std::string_view name) {
    self.Rewind(name);
}
bool IsPlayingNamed(const engine::Animation& self, std::string_view name) {
    return self.IsPlaying(name);
}
// A nil clip arrives as a null pointer and is stopped here with an error that names the method,
// before the animation takes a share of the clip.
void AddClip(engine::Animation& self, ClipPtr clip, std::string name) {
    if (!clip)
        throw std::invalid_argument("AddClip: the clip is nil");
    self.AddClip(std::move(clip), std::move(name));
}
// An unknown name gives an empty result instead of an error, so scripts can use GetState to test
// whether a state exists. The error in ScriptAnimationState::Get is for states that vanish after
// this check.
std::optional<ScriptAnimationState> StateOf(engine::Animation& self, std::string name) {
    if (!self.GetState(name))
        return std::nullopt;
    // The name is moved only now, after GetState has used it.
    return ScriptAnimationState{engine::Handle<engine::Animation>(&self), std::move(name)};
}
ClipPtr DefaultClip(const engine::Animation& self) {
    return self.clip;
}
// Unlike AddClip, this accepts a null clip, which leaves the animation without a default clip.
void SetDefaultClip(engine::Animation& self, ClipPtr clip) {
    self.clip = std::move(clip);
}
engine::WrapMode AnimationWrapMode(const engine::Animation& self) {
    return self.wrapMode;
}
void SetAnimationWrapMode(engine::Animation& self, engine::WrapMode mode) {
    self.wrapMode = mode;
}

using AnimationB = binding::ClassBuilder<engine::Animation>;
// For "Stop" and "Rewind" the form without a name is the one for the animation as a whole, and the
// form with a name is for a single state.
const binding::Member kAnimationMembers[] = {
    AnimationB::Property<&DefaultClip, &SetDefaultClip>("clip"),
    AnimationB::Property<&engine::Animation::playAutomatically>("playAutomatically"),
    AnimationB::Property<&AnimationWrapMode, &SetAnimationWrapMode>("wrapMode"),
    AnimationB::Property<&engine::Animation::animatePhysics>("animatePhysics"),
    AnimationB::ReadOnly<&engine::Animation::isPlaying>("isPlaying"),
    AnimationB::Method<&PlayDefault>("Play"),
    AnimationB::Method<&PlayNamed>("Play"),
    AnimationB::Method<&CrossFadeNamed>("CrossFade"),
    AnimationB::Method<&StopAll>("Stop"),
    AnimationB::Method<&StopNamed>("Stop"),
    AnimationB::Method<&RewindAll>("Rewind"),
    AnimationB::Method<&RewindNamed>("Rewind"),
    AnimationB::Method<&IsPlayingNamed>("IsPlaying"),
    AnimationB::Method<&engine::Animation::Sample>("Sample"),
    AnimationB::Method<&AddClip>("AddClip"),
    AnimationB::Method<&engine::Animation::RemoveClip>("RemoveClip"),
    AnimationB::Method<&engine::Animation::GetClipCount>("GetClipCount"),
    AnimationB::Method<&engine::Animation::GetClip>("GetClip"),
    AnimationB::Method<&StateOf>("GetState"),
};

} // namespace

// Needs Engine.Component to be registered, as Animator and Animation name it as their base;
// OpenEngineTypes therefore runs the scene types before this.
void OpenAnimatorTypes(binding::State& state) {
    using engine::WrapMode;
    binding::RegisterEnum<WrapMode>(state, kModule, "WrapMode",
                                    {{"Default", WrapMode::Default},
                                     {"Once", WrapMode::Once},
                                     {"Clamp", WrapMode::Clamp},
                                     {"Loop", WrapMode::Loop},
                                     {"PingPong", WrapMode::PingPong},
                                     {"ClampForever", WrapMode::ClampForever}});
    using engine::AnimatorUpdateMode;
    binding::RegisterEnum<AnimatorUpdateMode>(state, kModule, "AnimatorUpdateMode",
                                              {{"Normal", AnimatorUpdateMode::Normal},
                                               {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics},
                                               {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
    using engine::AnimatorCullingMode;
    binding::RegisterEnum<AnimatorCullingMode>(
        state, kModule, "AnimatorCullingMode",
        {{"AlwaysAnimate", AnimatorCullingMode::AlwaysAnimate},
         {"CullUpdateTransforms", AnimatorCullingMode::CullUpdateTransforms},
         {"CullCompletely", AnimatorCullingMode::CullCompletely}});
    state.Register(InfoB::Describe(kModule, "AnimatorStateInfo", kInfoMembers));
    state.Register(ClipInfoB::Describe(kModule, "AnimatorClipInfo", kClipInfoMembers));
    state.Register(TransitionB::Describe(kModule, "AnimatorTransitionInfo", kTransitionMembers));
    // An Animator class registered earlier is kept as it is, and kAnimatorMembers then goes
    // unused. AnimationCurve below follows the same rule.
    if (!IsRegistered<engine::Animator>(state))
        state.Register(AnimatorB::Describe<engine::Component>(kModule, "Animator", kAnimatorMembers));
    state.Register(KeyB::Describe(kModule, "Keyframe", kKeyMembers));
    if (!IsRegistered<Curve>(state))
        state.Register(
            CurveB::Describe(kModule, "AnimationCurve", kCurveMembers, binding::Ownership::Shared));
    // Shared ownership matches the ClipPtr values that NewClip, InfoClip, StateClip and
    // DefaultClip return: script and engine hold the same clip, which lives until the last holder
    // lets go.
    state.Register(ClipB::Describe(kModule, "AnimationClip", kClipMembers, binding::Ownership::Shared));
    state.Register(EventB::Describe(kModule, "AnimationEvent", kEventMembers));
    // The script's "AnimationState" is the ScriptAnimationState wrapper, not
    // engine::AnimationState, so scripts do not get a raw reference to a state.
    state.Register(StateB::Describe(kModule, "AnimationState", kStateMembers));
    state.Register(AnimationB::Describe<engine::Component>(kModule, "Animation", kAnimationMembers));
}

} // namespace hall::enginetypes
