/*
 * Lets animation events or direct calls trigger one stored callback per component.
 * ReceiveAnimationEvent compares the function name and runs the matching method, which does
 * nothing when no callback is set.
 */
#include "script/listeners/NotifyComponents.h"

#include "binding/ScriptGuard.h"

namespace hall {

void AnimationStateNotify::Die() {
    if (!CallBack) {
        return;
    }
    auto call = CallBack; // the callback may replace itself
    binding::GuardScriptCall("AnimationStateNotify.Die", [&] { call("Die"); });
}

// True means the name matched, even if CallBack is empty.
bool AnimationStateNotify::ReceiveAnimationEvent(const engine::AnimationEvent& event) {
    if (event.functionName != "Die") {
        return false;
    }
    Die();
    return true;
}

void InputChangeNotify::onChange() {
    if (!callback) {
        return;
    }
    // Copied because the callback may call RegChangeNotify and replace the function being run.
    auto call = callback;
    binding::GuardScriptCall("InputChangeNotify.onChange", [&] { call(); });
}

bool InputChangeNotify::ReceiveAnimationEvent(const engine::AnimationEvent& event) {
    if (event.functionName != "onChange") {
        return false;
    }
    onChange();
    return true;
}

} // namespace hall
