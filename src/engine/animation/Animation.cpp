/*
 * Plays named clips on one GameObject through a list of states, each with its own playhead.
 * EnsureStates fills the list from the scene data at most once; play, stop and rewind calls then
 * work on the states' enabled flags and times. Enabling the component adds it to the shared
 * AnimationSystem, and StepAnimation moves each enabled state on, writes its pose and sends the
 * events it passed, in that order. Event receivers can call back into this component, so no state
 * pointer is used after a send.
 */
#include "engine/animation/Animation.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>

namespace engine {

AnimationState::AnimationState(std::string name, AnimationClipPtr clip)
    : m_name(std::move(name)), m_playhead(std::move(clip)) {}

// AddClip would replace a state of the same name, so the GetState test makes the first clip of a
// name win. The default clip comes last and gets a state only if its name is still free.
void Animation::EnsureStates() {
    if (m_statesBuilt) {
        return;
    }
    m_statesBuilt = true;
    for (const AnimationClipPtr& c : clips) {
        if (c && !GetState(c->Name())) {
            AddClip(c, c->Name());
        }
    }
    if (clip && !GetState(clip->Name())) {
        AddClip(clip, clip->Name());
    }
}

void Animation::Awake() {
    EnsureStates();
}

void Animation::OnEnable() {
    if (!m_system) {
        m_system = AnimationSystem::Of(engine());
    }
    m_system->Add(this);
    // OnDisable leaves the enabled flags alone, so a default clip that was playing goes on from
    // the time it had; a stopped one starts at 0.
    if (playAutomatically && clip) {
        Play();
    }
}

void Animation::OnDisable() {
    if (m_system) {
        m_system->Remove(this);
    }
}

void Animation::OnDestroy() {
    if (m_system) {
        m_system->Remove(this);
        m_system.reset();
    }
}

void Animation::AddClip(AnimationClipPtr newClip, std::string name) {
    if (!newClip) {
        log::Error("Animation.AddClip: no clip given for \"" + name + "\"");
        return;
    }
    m_statesBuilt = true;
    auto state = std::make_unique<AnimationState>(name, std::move(newClip));
    if (wrapMode != WrapMode::Default) {
        state->SetWrapMode(wrapMode);
    }
    // A replacement keeps the old state's place in the list but starts out disabled, so replacing
    // a playing clip stops it. The old state is destroyed, and pointers to it from GetState become
    // invalid.
    for (auto& s : m_states) {
        if (s->name() == name) {
            s = std::move(state);
            return;
        }
    }
    m_states.push_back(std::move(state));
}

void Animation::RemoveClip(std::string_view name) {
    std::erase_if(m_states, [&](const auto& s) { return s->name() == name; });
}

AnimationClipPtr Animation::GetClip(std::string_view name) const {
    for (const auto& s : m_states) {
        if (s->name() == name) {
            return s->clip();
        }
    }
    return nullptr;
}

// The pointer stays good while other states are added, since the list holds each state by
// unique_ptr, but not once this state is replaced or removed.
AnimationState* Animation::GetState(std::string_view name) {
    for (const auto& s : m_states) {
        if (s->name() == name) {
            return s.get();
        }
    }
    return nullptr;
}

bool Animation::Play() {
    EnsureStates();
    if (!clip) {
        log::Warning("Animation.Play on \"" + (gameObject() ? gameObject()->Name() : std::string()) +
                     "\": there is no default clip");
        return false;
    }
    return Play(clip->Name());
}

bool Animation::Play(std::string_view name) {
    EnsureStates();
    AnimationState* target = GetState(name);
    if (!target) {
        log::Warning("Animation.Play on \"" + (gameObject() ? gameObject()->Name() : std::string()) +
                     "\": no clip named \"" + std::string(name) + "\"");
        return false;
    }
    for (auto& s : m_states) {
        if (s.get() != target) {
            s->enabled = false;
        }
    }
    // Playing a state that already runs does not restart it: at 0.4 s it carries on from 0.4 s.
    if (!target->enabled) {
        target->m_playhead.SetTime(0);
    }
    target->enabled = true;
    return true;
}

bool Animation::CrossFade(std::string_view name, float /*fadeLength*/) {
    return Play(name);
}

// Nothing is sampled here, so the object keeps the last pose that was written.
void Animation::Stop() {
    for (auto& s : m_states) {
        s->enabled = false;
        s->m_playhead.SetTime(0);
    }
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) {
        s->enabled = false;
        s->m_playhead.SetTime(0);
    }
}

void Animation::Rewind() {
    for (auto& s : m_states) {
        s->m_playhead.SetTime(0);
    }
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = GetState(name)) {
        s->m_playhead.SetTime(0);
    }
}

bool Animation::isPlaying() const {
    return std::any_of(m_states.begin(), m_states.end(), [](const auto& s) { return s->enabled; });
}

bool Animation::IsPlaying(std::string_view name) const {
    return std::any_of(m_states.begin(), m_states.end(),
                       [&](const auto& s) { return s->enabled && s->name() == name; });
}

void Animation::Sample() {
    if (!gameObject()) {
        return;
    }
    for (auto& s : m_states) {
        if (s->enabled) {
            s->m_playhead.Sample(*gameObject());
        }
    }
}

void Animation::SendEvents(std::vector<AnimationEvent>& fired, const std::string& stateName) {
    GameObject* go = gameObject();
    Handle<GameObject> guard(go);
    for (AnimationEvent& e : fired) {
        if (!guard) {
            return;
        }
        e.isFiredByLegacy = true;
        // The insert runs only for an unhandled event and succeeds once per function name, so a
        // looping clip does not repeat the warning on every pass.
        if (!SendAnimationEvent(*go, e) && m_warned.insert(e.functionName).second) {
            log::Warning("Animation event \"" + e.functionName + "\" of clip \"" + stateName + "\" on \"" +
                         go->Name() + "\" has no receiver");
        }
    }
}

void Animation::StepAnimation(double deltaTime, double /*unscaledDeltaTime*/) {
    GameObject* go = gameObject();
    if (!go) {
        return;
    }
    // Events may play, stop or remove states: walk the names, and look each state up again.
    std::vector<std::string> playing;
    for (const auto& s : m_states) {
        if (s->enabled) {
            playing.push_back(s->name());
        }
    }
    for (const std::string& name : playing) {
        AnimationState* s = GetState(name);
        if (!s || !s->enabled) {
            continue;
        }
        std::vector<AnimationEvent> fired;
        // With a deltaTime of 0.02 and a speed of 0.5 the playhead moves 0.01 s. Passed events are
        // only collected here, so that receivers run after the pose is written.
        s->m_playhead.Advance(deltaTime * s->speed, fired);
        const bool ended = s->m_playhead.ReachedEnd() && s->wrapMode() != WrapMode::ClampForever;
        s->m_playhead.Sample(*go);
        if (ended) {
            // Played once: stop and rewind, after the last pose and events.
            s->enabled = false;
            s->m_playhead.SetTime(0);
        }
        // Sent last, after the stop above, so a receiver that plays this clip again restarts it
        // from 0 and the restart is not undone.
        SendEvents(fired, name);
    }
}

} // namespace engine
