/*
 * Builds small animation setups and records what a playing animation reports back. Clip makes a
 * clip from pairs of time and function name, and OneState wraps it in a controller with a single
 * state. EventRecorder joins a game object as a component and appends to its vectors in the order
 * the calls arrive. An accepted event adds one entry to functions, times and events alike, so one
 * index describes the same event in all three.
 */
#pragma once
// Shared pieces of the animation tests: a receiver that records the events and state changes it hears.

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"

#include <functional>
#include <string>
#include <vector>

namespace animtest {

/// Records "<functionName>@<engine time>" for each event it takes, and state changes.
class EventRecorder : public engine::Component,
                      public engine::IAnimationEventReceiver,
                      public engine::IAnimatorStateReceiver {
public:
    std::vector<std::string> functions;
    std::vector<double> times;
    std::vector<engine::AnimationEvent> events;
    std::vector<std::string> states;
    std::string accepts; // empty: every function
    std::function<void(const engine::AnimationEvent&)> onEvent;

    bool ReceiveAnimationEvent(const engine::AnimationEvent& e) override {
        // A refused event returns before anything is recorded and leaves no trace in the vectors.
        if (!accepts.empty() && e.functionName != accepts) {
            return false;
        }
        functions.push_back(e.functionName);
        // This is the engine's clock at delivery, not the event's own time within the clip.
        times.push_back(engine::Engine::Current()->GetTime().time);
        events.push_back(e);
        // Runs after recording, so the callback already finds its event in the vectors.
        if (onEvent) {
            onEvent(e);
        }
        return true;
    }
    void OnAnimatorStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
        states.push_back("enter " + a.CurrentStateName());
    }
    void OnAnimatorStateExit(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
        states.push_back("exit " + a.CurrentStateName());
    }
};

inline engine::AnimationClipPtr Clip(const char* name, float length, engine::WrapMode mode,
                                     std::vector<std::pair<float, const char*>> events) {
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->SetLength(length);
    clip->SetWrapMode(mode);
    for (auto [time, function] : events) {
        engine::AnimationEvent e;
        e.time = time;
        e.functionName = function;
        clip->AddEvent(e);
    }
    return clip;
}

inline engine::AnimatorControllerPtr OneState(engine::AnimationClipPtr clip) {
    auto controller = std::make_shared<engine::RuntimeAnimatorController>();
    // The empty last list means no transitions, so the animator has nowhere to go from Main.
    controller->AddState({"Main", std::move(clip), 1.0f, "", {}});
    return controller;
}

} // namespace animtest
