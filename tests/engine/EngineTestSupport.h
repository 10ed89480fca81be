/*
 * Gives the engine tests a controlled engine and a way to see what it calls. The fixture owns an
 * engine whose clock moves only when told to, and its recorders append to one shared event list,
 * so a test can compare the exact order of calls across objects. A test adds recorders, runs
 * frames, and compares or clears the list. Recorder callbacks let it act from inside a lifecycle
 * call, and a temporary directory serves tests that need files.
 */
#pragma once
// Shared fixtures for the engine tests: an engine on a manual clock, a component that records its
// lifecycle calls, a log capture and a temporary directory.

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "support/LogCapture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace enginetest {

using Events = std::vector<std::string>;

/// Appends "<label>.<Moment>" to a shared list for every lifecycle call.
class Recorder : public engine::Component {
public:
    // The list is not owned and must outlive the component, including its OnDestroy. With a null
    // list nothing is recorded, but the callbacks still run.
    explicit Recorder(Events* sink = nullptr, std::string name = "r")
        : events(sink), label(std::move(name)) {}
    Events* events;
    std::string label;
    std::function<void()> onUpdate;
    std::function<void()> onAwake;
    std::function<void()> onStart;
    std::function<void()> onDestroy;

protected:
    void Awake() override {
        Add("Awake");
        if (onAwake) {
            onAwake();
        }
    }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override {
        Add("Start");
        if (onStart) {
            onStart();
        }
    }
    void Update() override {
        // Recorded before the callback runs, so whatever the callback triggers is listed after it:
        // adding "b" here gives "a.Update", then "b.Awake".
        Add("Update");
        if (onUpdate) {
            onUpdate();
        }
    }
    void LateUpdate() override { Add("LateUpdate"); }
    void FixedUpdate() override { Add("FixedUpdate"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override {
        Add("OnDestroy");
        if (onDestroy) {
            onDestroy();
        }
    }
    void OnApplicationFocus(bool focus) override { Add(focus ? "Focus" : "Unfocus"); }
    void OnApplicationPause(bool paused) override { Add(paused ? "Pause" : "Resume"); }

private:
    void Add(const char* what) {
        if (events) {
            events->push_back(label + "." + what);
        }
    }
};

using LogCapture = testsupport::LogCapture;

/// An engine on a manual clock; frames advance the clock by `step` first.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        auto clock = std::make_unique<engine::ManualClock>(100.0);
        // Taken before the move below, which leaves `clock` empty.
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
    }
    ~EngineFixture() override {
        // Must come first: components still alive record their OnDisable and OnDestroy into
        // `m_events`, which is declared after `m_engine` and would otherwise be destroyed before
        // it.
        m_engine.reset();
        // These settings are static, so a frame rate set by one test would otherwise carry over to
        // the next.
        engine::Application::ResetToDefaults();
    }

    void Frame(double step = 1.0 / 60.0) {
        m_clock->Advance(step);
        m_engine->RunFrame();
    }
    void Frames(int n, double step = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            Frame(step);
        }
    }
    Recorder* AddRecorder(engine::GameObject* go, const std::string& label) {
        return go->AddComponent<Recorder>(&m_events, label);
    }

    // Owned by the engine, so it dangles once `m_engine` is reset; no frame may be run after that.
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    Events m_events;
};

/// A unique directory below the system temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // The process id keeps test processes running in parallel apart, and the random number
        // separates several directories within one process.
        m_path = std::filesystem::temp_directory_path() /
                 ("hallhost-enginetest-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the program if it left a destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace enginetest
