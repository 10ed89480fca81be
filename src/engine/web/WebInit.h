#pragma once
// Process-wide set-up of the transfer library.

namespace engine {

/// Runs the transfer library's global set-up once. Call it first in main, before any thread starts;
/// it is also safe to call from any thread any number of times (WebService calls it too).
void InitWebGlobal();

} // namespace engine
