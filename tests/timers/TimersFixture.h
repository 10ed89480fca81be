#pragma once
// An engine on a manual clock with a manager host object, and a wait for worker-thread results.

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/timers/GameEvents.h"
#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace timerstest {

class EngineFixture : public testing::Test {
protected:
    void SetUp() override {
        engine::log::SetStderrEnabled(false);
        auto clock = std::make_unique<engine::ManualClock>();
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_host = m_engine->CreateGameObject("GameManager");
        hall::GameEvents::Clear();
    }
    void TearDown() override {
        m_engine.reset();
        hall::GameEvents::Clear();
        engine::log::SetStderrEnabled(true);
    }
    /// Advances the manual clock and runs one frame.
    void Frame(double seconds = 0.0) {
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }

    std::unique_ptr<engine::Engine> m_engine;
    engine::ManualClock* m_clock = nullptr;
    engine::GameObject* m_host = nullptr;
};

using testsupport::WaitFor;

} // namespace timerstest
