#include "script/ScriptErrors.h"

#include "engine/Log.h"

#include <utility>

namespace hall {

namespace {

ScriptFailureHandler& Handler() {
    static ScriptFailureHandler handler;
    return handler;
}

int g_startPhases = 0; // main thread only, like every script call

} // namespace

void ReportScriptError(const binding::ScriptError& error, std::string_view where, bool duringStart) {
    engine::log::Write(engine::LogType::Error, error.Message(), error.Traceback());
    // Copied first: the handler may replace itself.
    if (ScriptFailureHandler handler = Handler()) {
        // A bootstrap module that is not there is logged, not a failed start: a hall may do without.
        const bool missing = dynamic_cast<const binding::ScriptNotFoundError*>(&error) != nullptr;
        handler(ScriptFailure{std::string(where), error.Message(), error.Traceback(),
                              duringStart || (g_startPhases > 0 && !missing)});
    }
}

ScriptStartPhase::ScriptStartPhase() {
    ++g_startPhases;
}

ScriptStartPhase::~ScriptStartPhase() {
    --g_startPhases;
}

ScriptFailureHandler SetScriptFailureHandler(ScriptFailureHandler handler) {
    // Errors the runtime catches itself (Beat handlers, coroutines) take the same way.
    binding::SetScriptErrorSink(
        [](const binding::ScriptError& error, std::string_view where) { ReportScriptError(error, where); });
    return std::exchange(Handler(), std::move(handler));
}

} // namespace hall
