#pragma once
// Drives the script-side frame events and waiting helpers of the base script. The script host calls
// these plain methods from an engine component each frame, late frame and fixed step.

#include "binding/State.h"
#include "binding/Value.h"

namespace binding {

/// Per-frame driver of Beat.AddUpdate/AddLateUpdate/AddFixedUpdate handlers and of coroutine waits.
/// Script errors inside handlers and coroutines are logged with their traceback and do not stop the
/// others; after the runtime closed every call is a silent no-op.
class Beat {
public:
    /// The state must have been started (State::Start).
    explicit Beat(State& state);

    void OnUpdate(float deltaTime, float unscaledDeltaTime);
    void OnLateUpdate();
    void OnFixedUpdate(float fixedDeltaTime);

private:
    FunctionRef m_update;
    FunctionRef m_lateUpdate;
    FunctionRef m_fixedUpdate;
};

} // namespace binding
