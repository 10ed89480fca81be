#pragma once
// Script errors caught by host callers: logged with message and traceback to the engine error log, and
// passed to the application's handler (hallhost ends with its script-error code on a start-up failure).

#include "binding/Error.h"

#include <functional>
#include <string>
#include <string_view>

namespace hall {

/// One script error a host caller caught and went on from.
struct ScriptFailure {
    std::string where;        ///< what the host was calling ("Main.lua", "Panel.Show")
    std::string message;      ///< "file:line: message" as the runtime reports it
    std::string traceback;    ///< "stack traceback:" and its lines
    bool duringStart = false; ///< raised while the scripts were being started (Main.lua, the bootstrap)
};

using ScriptFailureHandler = std::function<void(const ScriptFailure&)>;

/// Logs the error (message, then traceback) at the engine's error level and tells the handler.
void ReportScriptError(const binding::ScriptError& error, std::string_view where, bool duringStart = false);

/// While one is alive, every reported error counts as raised during the scripts' start (the bootstrap:
/// the bootstrap modules, GameManager.Awake, Network.Start, GameManager.OnInitOK). Main thread only.
class ScriptStartPhase {
public:
    ScriptStartPhase();
    ~ScriptStartPhase();
    ScriptStartPhase(const ScriptStartPhase&) = delete;
    ScriptStartPhase& operator=(const ScriptStartPhase&) = delete;
};

/// Installs the application's handler (empty: errors are only logged); returns the previous one.
/// Main thread only, like every script call.
ScriptFailureHandler SetScriptFailureHandler(ScriptFailureHandler handler);

} // namespace hall
