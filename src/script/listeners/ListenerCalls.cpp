/*
 * Logs an exception caught around a delegate call, choosing the form by its type. Rethrowing the
 * pointer recovers that type; it must not be null. Handlers are tried in order, so ScriptError
 * stays first.
 */
#include "script/listeners/ListenerCalls.h"

#include "binding/Error.h"
#include "engine/Log.h"
#include "script/ScriptErrors.h"

#include <string>

namespace hall::detail {

void ReportListenerFailure(std::string_view where, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const binding::ScriptError& e) {
        ReportScriptError(e, where);
    } catch (const std::exception& e) {
        engine::log::Error(std::string(where) + ": " + e.what());
    } catch (...) {
        engine::log::Error(std::string(where) + ": unknown error");
    }
}

} // namespace hall::detail
