#pragma once
// Shared pieces of the update tests: an engine on a manual clock with the manager host object, a
// scratch folder, and a wait for results of other threads.

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/timers/GameEvents.h"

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

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("hall-update-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Polls `done` until it holds; the limit is a safety net, never a timing assertion.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
    void Frame(double seconds = 0.0) {
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }

    std::unique_ptr<engine::Engine> m_engine;
    engine::ManualClock* m_clock = nullptr;
    engine::GameObject* m_host = nullptr;
};

} // namespace updatetest
