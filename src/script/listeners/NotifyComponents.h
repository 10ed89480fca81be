#pragma once
// Two entry points for scene data (animation events, control events) and scripts; the host itself
// never calls them. AnimationStateNotify.Die() calls CallBack("Die"); InputChangeNotify.onChange()
// calls the callback given to RegChangeNotify. Both also take animation events of those names.

#include "engine/Component.h"
#include "engine/animation/AnimationClip.h"

#include <functional>
#include <string>

namespace hall {

class AnimationStateNotify : public engine::Component, public engine::IAnimationEventReceiver {
public:
    /// Set by scripts; called with the text "Die".
    std::function<void(std::string)> CallBack;

    void Die();
    bool ReceiveAnimationEvent(const engine::AnimationEvent& event) override;

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

class InputChangeNotify : public engine::Component, public engine::IAnimationEventReceiver {
public:
    std::function<void()> callback;

    void RegChangeNotify(std::function<void()> changed) { callback = std::move(changed); }
    void onChange();
    bool ReceiveAnimationEvent(const engine::AnimationEvent& event) override;

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

} // namespace hall
