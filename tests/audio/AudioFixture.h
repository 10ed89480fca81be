#pragma once
// An engine on a manual clock with the manager host object, a captured audio output pumped each
// frame, a scratch data folder (built-in clips under Resources/) and a scratch settings store.

#include "audio/MusicManager.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/audio/AudioSystem.h"
#include "protocol/BaseFramework.h"
#include "protocol/GameObservers.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/WavFiles.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace audiotest {

/// A game that keeps every audio notice it is given.
struct NoticeRecorder : hall::BaseFramework {
    void OnSetAudio(float soundVolume, float musicVolume) override {
        notices.emplace_back(soundVolume, musicVolume);
    }
    std::vector<std::pair<float, float>> notices;
};

/// Frame-driven output into memory (stereo floats).
class Capture final : public engine::AudioOutput {
public:
    explicit Capture(std::vector<float>& into) : m_into(into) {}
    bool Open(engine::Mixer&) override { return true; }
    void Close() override {}
    bool FrameDriven() const override { return true; }
    void Render(engine::Mixer& mixer, std::size_t frames) override {
        const std::size_t at = m_into.size();
        m_into.resize(at + frames * 2);
        mixer.Mix(m_into.data() + at, frames);
    }
    std::string Describe() const override { return "capture"; }

private:
    std::vector<float>& m_into;
};

class AudioFixture : public testing::Test {
protected:
    void SetUp() override {
        engine::Application::SetDataPath(m_dir.Path().string());
        engine::Application::SetPersistentDataPath((m_dir / "persist").string());
        engine::PlayerPrefs::Close();
        hall::MusicManager::ResetSettings();
        auto clock = std::make_unique<engine::ManualClock>();
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_system = std::make_shared<engine::AudioSystem>(std::make_unique<Capture>(m_out));
        m_previous = engine::AudioSystem::Install(m_system);
        m_engine->AddFrameHook(engine::FramePhase::FrameEnd,
                               [this] { m_system->Pump(m_engine->GetTime().unscaledDeltaTime); });
        m_host = m_engine->CreateGameObject("GameManager");
        m_game = m_engine->CreateGameObject("Game")->AddComponent<NoticeRecorder>();
        hall::SubjectBase::instance().Register(m_game);
        m_engine->RunFrame();
    }
    void TearDown() override {
        hall::SubjectBase::instance().UnRegister(nullptr);
        m_engine.reset();
        engine::AudioSystem::Install(m_previous);
        engine::PlayerPrefs::Close();
        hall::MusicManager::ResetSettings();
        engine::Application::ResetToDefaults();
    }
    /// A built-in clip at Resources/<path>.wav: `seconds` of a constant `level`.
    void Clip(const std::string& path, double seconds, float level = 0.5f) {
        testsupport::WriteFile(m_dir / ("Resources/" + path + ".wav"),
                               testsupport::WavBytes(level, static_cast<std::size_t>(seconds * 48000)));
    }
    hall::MusicManager* Manager() {
        auto* manager = hall::AppFacade::Instance().AddManager<hall::MusicManager>(hall::ManagerName::Sound);
        return manager;
    }
    void Frame(double seconds) {
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }
    /// A root object by its exact name (effect names hold "/", which Find reads as a path).
    engine::GameObject* Root(const std::string& name) const {
        for (engine::Scene* scene : m_engine->Scenes().LoadedScenes()) {
            for (engine::GameObject* root : scene->RootObjects()) {
                if (root->Name() == name && !root->IsDestroyPending())
                    return root;
            }
        }
        return nullptr;
    }
    /// Peak of the captured left channel between two times (seconds since the fixture's first frame).
    float PeakBetween(double from, double to) const {
        float peak = 0;
        for (std::size_t i = static_cast<std::size_t>(from * 48000);
             i < std::min<std::size_t>(to * 48000, m_out.size() / 2); ++i)
            peak = std::max(peak, std::fabs(m_out[2 * i]));
        return peak;
    }

    testsupport::ScratchFolder m_dir;
    testsupport::LogCapture m_log;
    NoticeRecorder* m_game = nullptr;
    std::vector<float> m_out;
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::shared_ptr<engine::AudioSystem> m_system;
    std::shared_ptr<engine::AudioSystem> m_previous;
    engine::GameObject* m_host = nullptr;
};

} // namespace audiotest
