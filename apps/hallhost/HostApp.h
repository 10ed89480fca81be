#pragma once
// Runs the host: settings, engine, first scene, frame loop.

#include "HostOptions.h"

namespace hall {

/// Returns the process exit code (see ExitCode).
int RunHost(const HostOptions& options);

} // namespace hall
