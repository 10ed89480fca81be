#include "binding/ScriptGuard.h"

#include "binding/Error.h"
#include "engine/Log.h"

#include <string>

namespace binding {

void ReportGuardedFailure(std::string_view what, std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const ScriptError& e) {
            SinkScriptError(e, what);
        } catch (const std::exception& e) {
            engine::log::Error(std::string(what) + " failed: " + e.what());
        } catch (...) {
            engine::log::Error(std::string(what) + " failed with an unknown exception");
        }
    } catch (...) {
        // Reporting must not turn a reported error into a new one.
    }
}

} // namespace binding
