#pragma once
// Calling a script callback held by the host from a frame step: a released reference or a closed
// runtime does nothing, and a script error is logged with its traceback instead of leaving the step.

#include "binding/Error.h"
#include "binding/Function.h"
#include "engine/Log.h"
#include "script/ScriptErrors.h"

#include <exception>
#include <string>
#include <utility>

namespace hall {

template <class... Args>
void CallScriptCallback(const binding::FunctionRef& callback, const char* where, Args&&... args) {
    if (!callback.Live())
        return;
    try {
        callback.CallIfLive(std::forward<Args>(args)...);
    } catch (const binding::ScriptError& error) {
        ReportScriptError(error, where);
    } catch (const std::exception& error) {
        engine::log::Error(std::string(where) + ": " + error.what());
    }
}

} // namespace hall
