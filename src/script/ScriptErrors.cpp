#include "script/ScriptErrors.h"

#include "engine/Log.h"

#include <utility>

namespace hall {

namespace {

ScriptFailureHandler& Handler() {
    static ScriptFailureHandler handler;
    return handler;
}

} // namespace

void ReportScriptError(const binding::ScriptError& error, std::string_view where, bool duringStart) {
    engine::log::Write(engine::LogType::Error, error.Message(), error.Traceback());
    // Copied first: the handler may replace itself.
    if (ScriptFailureHandler handler = Handler()) {
        handler(ScriptFailure{std::string(where), error.Message(), error.Traceback(), duringStart});
    }
}

ScriptFailureHandler SetScriptFailureHandler(ScriptFailureHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

} // namespace hall
