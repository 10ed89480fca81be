/*
 * Ties callbacks to points in time on an object's animation clips. AddEvent builds a text key from
 * clip name and time, puts a clip event carrying that key in its string parameter on the clip, and
 * stores the callback in eventsMap under the same key. An arriving event goes from
 * ReceiveAnimationEvent to OnAnimEvent, which looks the string up in the map and runs the
 * callbacks found there. Clip and map must agree on the key text, so adding and removing both go
 * through EventKey.
 */
#include "script/listeners/AnimEventListener.h"

#include "binding/ScriptGuard.h"
#include "engine/GameObject.h"

#include <cstdio>

namespace hall {

// Ids count up from 1 and are not reused within one entry, so the id of a removed delegate cannot
// match a later one.
int AnimEventListener::AnimEvent::AddListener(ObjectDelegate listener) {
    const int id = m_nextId++;
    m_animEvent.emplace_back(id, std::move(listener));
    return id;
}

bool AnimEventListener::AnimEvent::RemoveListener(int id) {
    return std::erase_if(m_animEvent, [id](const auto& entry) { return entry.first == id; }) > 0;
}

void AnimEventListener::AnimEvent::Invoke(const engine::AnimationEvent* argument) const {
    // Copies: a delegate may remove the entry (and this object) while the list runs.
    const auto listeners = m_animEvent;
    // Holds the stored event alive if a delegate destroys the entry, since argument may point at
    // it.
    const auto keep = m_argument;
    for (const auto& entry : listeners) {
        const auto& listener = entry.second;
        if (listener) {
            binding::GuardScriptCall("AnimEventListener.OnAnimEvent", [&] { listener(argument); });
        }
    }
}

AnimEventListener* AnimEventListener::Get(engine::GameObject* go) {
    if (!go) {
        return nullptr;
    }
    if (auto* existing = go->GetComponent<AnimEventListener>()) {
        return existing;
    }
    auto* added = go->AddComponent<AnimEventListener>();
    if (added) {
        added->TakeAnimator(); // the component takes no lifecycle calls: read the animator now
    }
    return added;
}

// Clip "run" at 0.5 gives "run_0.5"; a time of 12345678 gives "run_1.234568E+07". The capital E is
// applied to the number before joining, so an "e" in the clip name stays as it is.
std::string AnimEventListener::EventKey(const std::string& animName, float time) {
    // Seven significant digits, exponent written "E+07": the default text form of a float.
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(time));
    std::string number(text);
    for (char& c : number) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return animName + "_" + number;
}

void AnimEventListener::TakeAnimator() {
    if (m_animatorTaken || !gameObject()) {
        return;
    }
    // Set before the lookup, so an object found to have no animator is not searched again. Without
    // a game object the flag stays false and a later call retries.
    m_animatorTaken = true;
    animator = engine::Handle<engine::Animator>(gameObject()->GetComponent<engine::Animator>());
}

engine::AnimationClip* AnimEventListener::FindClip(const std::string& animName) const {
    engine::Animator* a = animator.Get();
    if (!a || !a->runtimeAnimatorController()) {
        return nullptr;
    }
    for (const auto& clip : a->runtimeAnimatorController()->AnimationClips()) {
        if (clip && clip->Name() == animName) {
            return clip.get();
        }
    }
    return nullptr;
}

bool AnimEventListener::AddEvent(const std::string& animName, float time, ObjectDelegate callback) {
    TakeAnimator();
    engine::AnimationClip* clip = FindClip(animName);
    if (!clip) {
        return false;
    }
    const std::string key = EventKey(animName, time);
    // Times equal to seven digits share one clip event; a second event with this key would run the
    // entry's delegates twice.
    if (auto it = eventsMap.find(key); it != eventsMap.end()) {
        it->second.AddListener(std::move(callback));
        return true;
    }
    auto event = std::make_shared<engine::AnimationEvent>();
    event->time = time;
    event->functionName = "OnAnimEvent";
    event->stringParameter = key;
    // The clip comes before the map, so a refused event leaves no entry behind.
    if (!clip->AddEvent(*event)) {
        return false; // a non-finite time: refused by the clip (logged)
    }
    auto [it, added] = eventsMap.emplace(key, AnimEvent(event));
    it->second.AddListener(std::move(callback));
    return true;
}

bool AnimEventListener::RemoveEvent(const std::string& animName, float time) {
    TakeAnimator();
    engine::AnimationClip* clip = FindClip(animName);
    if (!clip) {
        return false;
    }
    auto it = eventsMap.find(EventKey(animName, time));
    if (it != eventsMap.end()) {
        clip->ClearEvents();
        it->second.RemoveAllListeners();
        eventsMap.erase(it);
    }
    return true;
}

void AnimEventListener::OnAnimEvent(const engine::AnimationEvent* animEvent) {
    if (!animEvent) {
        return;
    }
    auto it = eventsMap.find(animEvent->stringParameter);
    if (it == eventsMap.end() || !it->second.HasListeners()) {
        return;
    }
    const AnimEvent entry = it->second; // the entry may be removed by its own delegates
    entry.Invoke();
}

// Claims the event by function name alone: the result is true even when no entry matches its key.
bool AnimEventListener::ReceiveAnimationEvent(const engine::AnimationEvent& event) {
    if (event.functionName != "OnAnimEvent") {
        return false;
    }
    OnAnimEvent(&event);
    return true;
}

} // namespace hall
