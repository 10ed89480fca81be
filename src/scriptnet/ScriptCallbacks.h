#pragma once
// Calling a script callback held by the host from a frame step: a released reference or a closed
// runtime does nothing, and a script error is logged with its traceback instead of leaving the step.

#include "binding/Function.h"
#include "binding/ScriptGuard.h"

#include <utility>

namespace hall {

template <class... Args>
void CallScriptCallback(const binding::FunctionRef& callback, const char* where, Args&&... args) {
    if (!callback.Live())
        return;
    binding::GuardScriptCall(where, [&] { callback.CallIfLive(std::forward<Args>(args)...); });
}

} // namespace hall
