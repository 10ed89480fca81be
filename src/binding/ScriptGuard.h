#pragma once
// The host's side of a call into scripts that must not end the caller (a frame step, a callback, a
// shutdown step): what fails is logged, and the caller goes on.

#include <exception>
#include <string_view>
#include <utility>

namespace binding {

/// Logs the exception that left a guarded call: a script error with its message and traceback through
/// the script error sink (so the application's handler sees it), anything else as "<what> failed: ...".
void ReportGuardedFailure(std::string_view what, std::exception_ptr error) noexcept;

/// Runs call(); `what` names it in the log ("PanelManager.CreatePanel Lobby"). Returns whether it ran
/// to its end. Main thread only when the call reaches scripts, like every script call.
template <class Call>
bool GuardScriptCall(std::string_view what, Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        ReportGuardedFailure(what, std::current_exception());
    }
    return false;
}

} // namespace binding
