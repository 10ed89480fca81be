#pragma once
// The scripts' `print` writes to the engine log (so it reaches the log file and JSON output), one line
// per call with the values separated by tabs, as the standard print joins them.

namespace binding {
class State;
}

namespace hall {

void RoutePrintToLog(binding::State& state);

} // namespace hall
