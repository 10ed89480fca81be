/*
 * Runs a controller's state machine step by step. Advance enters a queued or default state if
 * needed, moves and samples the playhead, sends the clip's events, tells the receivers and tests
 * the transitions last. Play only queues a request for the next Advance. Events and receivers run
 * foreign code that may change this animator, so a step compares m_generation and the controller
 * afterwards and stops if either differs. Parameters are the animator's own copies, made on Rebind
 * and read by the transition conditions.
 */
#include "engine/animation/Animator.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

#include <cmath>
#include <exception>

namespace engine {

// The controller is assigned first because Rebind copies the parameters from it.
void Animator::SetRuntimeAnimatorController(AnimatorControllerPtr controller) {
    m_controller = std::move(controller);
    Rebind();
}

void Animator::SetSpeed(float speed) {
    if (!std::isfinite(speed)) {
        log::Error("Animator.speed must be a finite number");
        return;
    }
    m_speed = speed;
}

// The new generation tells an EnterState or Advance further up the call stack that its state is
// gone. Dropping m_pending matters too: it holds an index into the states of the controller it was
// queued for. m_warned is kept, so old warnings are not repeated.
void Animator::Rebind() {
    ++m_generation;
    m_state = -1;
    m_pending.reset();
    m_playhead = ClipPlayhead();
    ResetParameters();
}

void Animator::ResetParameters() {
    m_parameters.clear();
    if (!m_controller) {
        return;
    }
    for (const AnimatorParameter& p : m_controller->Parameters()) {
        ParameterValue v{p.type};
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        // A trigger starts unset whatever its default says; otherwise it could fire a transition
        // before a script has set it.
        v.b = p.type == AnimatorParameterType::Trigger ? false : p.defaultBool;
        m_parameters[p.name] = v;
    }
}

void Animator::OnEnable() {
    if (!m_system) {
        m_system = AnimationSystem::Of(engine());
    }
    m_system->Add(this);
}

void Animator::OnDisable() {
    if (m_system) {
        m_system->Remove(this);
    }
    // Like a fresh object, an animator enabled again starts over in its default state.
    Rebind();
}

// Remove does nothing if OnDisable has already taken the component out.
void Animator::OnDestroy() {
    if (m_system) {
        m_system->Remove(this);
        m_system.reset();
    }
}

// Looks the name up here to give a readable warning, then goes through the hash overload, which
// checks the layer and queues the request.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (!m_controller) {
        log::Warning("Animator on \"" + (gameObject() ? gameObject()->Name() : std::string()) +
                     "\" has no controller; Play(\"" + std::string(stateName) + "\") ignored");
        return;
    }
    int state = m_controller->FindState(stateName);
    if (state < 0) {
        log::Warning("Animator.Play: the controller \"" + m_controller->Name() + "\" has no state \"" +
                     std::string(stateName) + "\"");
        return;
    }
    Play(StringToHash(m_controller->States()[static_cast<std::size_t>(state)].name), layer, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (layer > 0) {
        log::Warning("Animator.Play: there is only layer 0");
        return;
    }
    if (!m_controller) {
        return;
    }
    int state = m_controller->FindStateByHash(stateHash);
    if (state < 0) {
        log::Warning("Animator.Play: no state with hash " + std::to_string(stateHash));
        return;
    }
    // NaN is treated as "no time given". Left as it is, it would fail the test for a negative time
    // in Advance and restart a state that is already playing.
    if (std::isnan(normalizedTime)) {
        normalizedTime = -std::numeric_limits<float>::infinity();
    }
    // A second Play before the next step replaces the first. The state index stays usable because
    // a change of controller goes through Rebind, which clears the request.
    m_pending = std::make_unique<PendingPlay>(PendingPlay{state, normalizedTime});
}

void Animator::CrossFade(std::string_view stateName, float /*transitionDuration*/, int layer,
                         float normalizedTime) {
    Play(stateName, layer, normalizedTime);
}

// Unlike Play, this takes layer 0 only; -1 gives false.
bool Animator::HasState(int layer, int stateHash) const {
    return layer == 0 && m_controller && m_controller->FindStateByHash(stateHash) >= 0;
}

// Returns a pointer into m_parameters, good until ResetParameters clears the map. A failed lookup
// warns once per operation and name, with a key such as "SetFloat:Speed", so a script that sets a
// wrong name each frame does not flood the log.
Animator::ParameterValue* Animator::FindParameter(std::string_view name, AnimatorParameterType wanted,
                                                  const char* op) {
    auto it = m_parameters.find(std::string(name));
    std::string problem;
    if (it == m_parameters.end()) {
        problem = "no parameter \"" + std::string(name) + "\"";
    } else if (it->second.type != wanted) {
        problem = "the parameter \"" + std::string(name) + "\" is of another type";
    } else {
        return &it->second;
    }
    if (m_warned.insert(std::string(op) + ":" + std::string(name)).second) {
        log::Warning(std::string("Animator.") + op + " on \"" +
                     (gameObject() ? gameObject()->Name() : std::string()) + "\": " + problem);
    }
    return nullptr;
}

const Animator::ParameterValue* Animator::FindParameter(std::string_view name) const {
    auto it = m_parameters.find(std::string(name));
    return it == m_parameters.end() ? nullptr : &it->second;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        log::Error("Animator.SetFloat: \"" + std::string(name) + "\" must be a finite number");
        return;
    }
    if (auto* p = FindParameter(name, AnimatorParameterType::Float, "SetFloat")) {
        p->f = value;
    }
}

void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = FindParameter(name, AnimatorParameterType::Int, "SetInteger")) {
        p->i = value;
    }
}

void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = FindParameter(name, AnimatorParameterType::Bool, "SetBool")) {
        p->b = value;
    }
}

// The trigger stays set over later steps until a transition that names it is taken, ResetTrigger
// is called or the parameters are reset.
void Animator::SetTrigger(std::string_view name) {
    if (auto* p = FindParameter(name, AnimatorParameterType::Trigger, "SetTrigger")) {
        p->b = true;
    }
}

void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = FindParameter(name, AnimatorParameterType::Trigger, "ResetTrigger")) {
        p->b = false;
    }
}

float Animator::GetFloat(std::string_view name) const {
    const ParameterValue* p = FindParameter(name);
    return p && p->type == AnimatorParameterType::Float ? p->f : 0.0f;
}

int Animator::GetInteger(std::string_view name) const {
    const ParameterValue* p = FindParameter(name);
    return p && p->type == AnimatorParameterType::Int ? p->i : 0;
}

// Reads triggers as well, giving true while one is set and not yet consumed.
bool Animator::GetBool(std::string_view name) const {
    const ParameterValue* p = FindParameter(name);
    return p && (p->type == AnimatorParameterType::Bool || p->type == AnimatorParameterType::Trigger) && p->b;
}

// An index out of range, such as the -1 of an animator not yet started, gives an empty info. Time
// and looping come from the playhead only for the current state, so m_state and m_playhead must
// change together before this is called.
AnimatorStateInfo Animator::StateInfo(int state) const {
    AnimatorStateInfo info;
    if (!m_controller || state < 0 || state >= static_cast<int>(m_controller->States().size())) {
        return info;
    }
    const AnimatorStateDef& def = m_controller->States()[static_cast<std::size_t>(state)];
    info.fullPathHash = StringToHash("Base Layer." + def.name);
    info.shortNameHash = StringToHash(def.name);
    info.tagHash = StringToHash(def.tag);
    info.length = def.clip ? def.clip->Length() : 0.0f;
    info.speed = def.speed;
    info.speedMultiplier = 1;
    if (state == m_state) {
        info.normalizedTime = static_cast<float>(m_playhead.NormalizedTime());
        info.loop = m_playhead.Looping();
    } else {
        info.loop = def.clip && def.clip->IsLooping();
    }
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    return layer == 0 ? StateInfo(m_state) : AnimatorStateInfo{};
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    if (layer != 0 || !m_playhead.Clip()) {
        return {};
    }
    return {AnimatorClipInfo{m_playhead.Clip(), 1.0f}};
}

std::string Animator::CurrentStateName() const {
    if (!m_controller || m_state < 0) {
        return {};
    }
    return m_controller->States()[static_cast<std::size_t>(m_state)].name;
}

template <class Fn>
void Animator::NotifyReceivers(Fn&& fn) {
    GameObject* go = gameObject();
    if (!go) {
        return;
    }
    Handle<GameObject> guard(go);
    for (Component* c : go->Components()) {
        if (!guard) {
            return;
        }
        auto* receiver = dynamic_cast<IAnimatorStateReceiver*>(c);
        // A component waiting for its destruction gets no more callbacks.
        if (!receiver || c->IsDestroyPending()) {
            continue;
        }
        // An exception is logged here so that the other receivers are still told and the step goes
        // on.
        try {
            fn(*receiver);
        } catch (const std::exception& e) {
            log::Exception("Animator state callback on \"" + go->Name() + "\" failed: " + e.what());
        } catch (...) {
            log::Exception("Animator state callback on \"" + go->Name() + "\" failed with an unknown error");
        }
    }
}

// Takes a generation number of its own and compares it after each round of callbacks. If this call
// makes it 6 and a receiver calls Rebind, it becomes 7, so the result is false and the caller must
// drop its step. Exit receivers still see the old state as current; enter receivers see the new
// one.
bool Animator::EnterState(int state, float normalizedTime) {
    const std::uint64_t generation = ++m_generation;
    // Holds the controller while receivers run, even if one replaces it. While it is held, a new
    // controller cannot get the same address, so the pointer comparison is reliable.
    const AnimatorControllerPtr keep = m_controller;
    if (m_state >= 0) {
        const AnimatorStateInfo old = StateInfo(m_state);
        NotifyReceivers([&](IAnimatorStateReceiver& r) { r.OnAnimatorStateExit(*this, old, 0); });
        if (generation != m_generation || keep != m_controller) {
            return false;
        }
    }
    m_state = state;
    const AnimatorStateDef& def = m_controller->States()[static_cast<std::size_t>(state)];
    m_playhead = ClipPlayhead(def.clip);
    // The time is a fraction of the clip: 0.5 in a clip of 2 seconds starts at second 1. Zero,
    // infinite times and states without a clip keep the fresh playhead.
    if (normalizedTime > 0 && std::isfinite(normalizedTime) && def.clip) {
        m_playhead.SetTime(static_cast<double>(normalizedTime) * def.clip->Length());
    }
    const AnimatorStateInfo entered = StateInfo(m_state);
    NotifyReceivers([&](IAnimatorStateReceiver& r) { r.OnAnimatorStateEnter(*this, entered, 0); });
    return generation == m_generation && keep == m_controller;
}

// All conditions must hold. An empty list therefore passes, which lets a transition depend on its
// exit time alone, and a missing parameter fails.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const ParameterValue* p = FindParameter(c.parameter);
        if (!p) {
            return false;
        }
        const float number = p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) : p->f;
        bool holds = false;
        switch (c.mode) {
        case AnimatorConditionMode::If:
            holds = p->b;
            break;
        case AnimatorConditionMode::IfNot:
            holds = !p->b;
            break;
        case AnimatorConditionMode::Greater:
            holds = number > c.threshold;
            break;
        case AnimatorConditionMode::Less:
            holds = number < c.threshold;
            break;
        case AnimatorConditionMode::Equals:
            // The threshold is cut to a whole number, so 2.7 is compared as 2.
            holds = p->i == static_cast<int>(c.threshold);
            break;
        case AnimatorConditionMode::NotEqual:
            holds = p->i != static_cast<int>(c.threshold);
            break;
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

// Clears only the triggers named by the transition taken; others stay set for later steps.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        auto it = m_parameters.find(c.parameter);
        if (it != m_parameters.end() && it->second.type == AnimatorParameterType::Trigger) {
            it->second.b = false;
        }
    }
}

// Takes at most one transition: the first ready one in list order, with those from any state
// before those of the current state. Needs a controller and a valid m_state, which Advance checks
// just before the call.
bool Animator::CheckTransitions() {
    auto ready = [this](const AnimatorTransition& t) {
        if (t.conditions.empty() && !t.hasExitTime) {
            return false; // would fire every step
        }
        // The exit time is a lower limit. With 0.75 the test also passes at 0.8, so a condition
        // that becomes true late still counts.
        if (t.hasExitTime && m_playhead.NormalizedTime() < t.exitTime) {
            return false;
        }
        return ConditionsHold(t);
    };
    // chosen points into this controller's lists, so the controller is held for the whole call.
    const AnimatorControllerPtr controller = m_controller;
    const AnimatorTransition* chosen = nullptr;
    for (const AnimatorTransition& t : controller->AnyStateTransitions()) {
        // Skips a transition into the current state; a condition that stays true would otherwise
        // enter it again on each step.
        if (controller->FindState(t.destination) != m_state && ready(t)) {
            chosen = &t;
            break;
        }
    }
    if (!chosen) {
        for (const AnimatorTransition& t :
             controller->States()[static_cast<std::size_t>(m_state)].transitions) {
            if (ready(t)) {
                chosen = &t;
                break;
            }
        }
    }
    if (!chosen) {
        return false;
    }
    int destination = controller->FindState(chosen->destination);
    if (destination < 0) {
        return false;
    }
    // Cleared before the callbacks of EnterState run, so a trigger that a receiver sets there is
    // kept for a later step.
    ConsumeTriggers(*chosen);
    return EnterState(destination, 0);
}

// State and clip are recorded once, so the events of a step all carry the state they came from,
// even if a handler changes the animator.
void Animator::SendEvents(std::vector<AnimationEvent>& fired) {
    GameObject* go = gameObject();
    if (fired.empty() || !go) {
        return;
    }
    const AnimatorStateInfo info = StateInfo(m_state);
    const AnimatorClipInfo clipInfo{m_playhead.Clip(), 1.0f};
    Handle<GameObject> guard(go);
    for (AnimationEvent& e : fired) {
        if (!guard) {
            return;
        }
        e.isFiredByAnimator = true;
        e.animatorStateInfo = info;
        e.animatorClipInfo = clipInfo;
        // The "event:" prefix keeps these keys apart from those of the parameter setters in
        // m_warned.
        if (!SendAnimationEvent(*go, e) && m_warned.insert("event:" + e.functionName).second) {
            log::Warning("Animation event \"" + e.functionName + "\" of clip \"" +
                         (clipInfo.clip ? clipInfo.clip->Name() : std::string()) + "\" on \"" + go->Name() +
                         "\" has no receiver");
        }
    }
}

// A delta of 0 is allowed: it applies a queued Play and writes the pose without moving time.
void Animator::Advance(float deltaTime) {
    if (!m_controller || !gameObject() || !std::isfinite(deltaTime)) {
        return;
    }
    const AnimatorControllerPtr keep = m_controller;
    if (m_pending) {
        // Copied and cleared first, because a receiver called by EnterState may queue another
        // Play, which has to last until the next step.
        PendingPlay play = *m_pending;
        m_pending.reset();
        // Playing the current state without a time lets it go on where it is.
        if (!(play.state == m_state && play.normalizedTime < 0)) {
            // The maximum turns the default of minus infinity into 0.
            if (!EnterState(play.state, std::max(0.0f, play.normalizedTime))) {
                return;
            }
        }
    } else if (m_state < 0) {
        int first = m_controller->DefaultState();
        if (first < 0 || !EnterState(first, 0)) {
            return;
        }
    }
    // Read only now, since EnterState raises the number itself; an earlier reading would make each
    // switch look like an interruption.
    const std::uint64_t generation = m_generation;
    const AnimatorStateDef& def = m_controller->States()[static_cast<std::size_t>(m_state)];
    // Animator and state speeds multiply: 0.1 seconds at speeds 2 and 3 move the clip by 0.6.
    const double delta = static_cast<double>(deltaTime) * m_speed * def.speed;
    std::vector<AnimationEvent> fired;
    m_playhead.Advance(delta, fired);
    // Sampled before the events go out, so handlers find the object in its new pose. The events
    // were gathered in a list because a handler may replace the playhead.
    m_playhead.Sample(*gameObject());
    SendEvents(fired);
    if (generation != m_generation || keep != m_controller || m_state < 0) {
        return;
    }
    const AnimatorStateInfo info = StateInfo(m_state);
    NotifyReceivers([&](IAnimatorStateReceiver& r) { r.OnAnimatorStateUpdate(*this, info, 0); });
    if (generation != m_generation || keep != m_controller || m_state < 0) {
        return;
    }
    // Comes last, so a state entered here first moves in the next step. Nothing follows, so the
    // result is not needed.
    CheckTransitions();
}

void Animator::StepAnimation(double deltaTime, double unscaledDeltaTime) {
    Advance(
        static_cast<float>(updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDeltaTime : deltaTime));
}

} // namespace engine
