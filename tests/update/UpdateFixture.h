#pragma once
// Shared pieces of the update tests: an engine on a manual clock with the manager host object, a
// scratch folder, and a wait for results of other threads.

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/timers/GameEvents.h"
#include "support/Files.h"
#include "support/WaitFor.h"
#include "timers/TimersFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace updatetest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;
using testsupport::WriteFile;

using testsupport::WaitFor;

/// An engine on a manual clock with the manager host object (shared with the timer tests).
using EngineFixture = timerstest::EngineFixture;

} // namespace updatetest
