#include "HostApp.h"
#include "HostOptions.h"
#include "engine/Application.h"
#include "engine/assets/AudioClip.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace {

// The demo's first scene with built-in clips beside it, and a Main.lua in the data directory.
class HostAudio : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "app");
        std::filesystem::copy(std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo" / "scenes",
                              m_dir / "app" / "scenes", std::filesystem::copy_options::recursive);
        testsupport::WriteFile(m_dir / "app/Resources/Sound/bgm.wav", testsupport::WavBytes(0.25f, 48000));
        testsupport::WriteFile(m_dir / "app/Resources/Sound/click.wav", testsupport::WavBytes(0.75f, 4800));
    }
    void TearDown() override { engine::Application::ResetToDefaults(); }

    int Run(const std::string& main, const std::string& audio, long long frames) {
        testsupport::WriteFile(m_dir / "data/quorvexslots/lua/Main.lua", main);
        hall::HostOptions options;
        options.contentDir = m_dir / "app";
        options.dataRoot = m_dir / "data";
        options.noUpdate = true;
        options.frames = frames;
        options.fps = 60;
        options.audio = audio;
        return hall::RunHost(options);
    }

    testsupport::ScratchFolder m_dir;
    testsupport::LogCapture m_log;
};

// Music for 0.3 s, a pause, one 0.1 s click: the file spans the run and holds those sections.
TEST_F(HostAudio, AWavFileHoldsTheMixOfTheRun) {
    const auto wav = m_dir / "run.wav";
    ASSERT_EQ(Run(R"(
        function Main()
            local mm = LuaFramework.LuaHelper.GetSoundManager()
            mm:PlayBacksound("Sound/bgm", true)
            coroutine.start(function()
                coroutine.wait(0.3)
                mm:PlayBacksound("Sound/bgm", false)
                coroutine.wait(0.2)
                mm:Play("Sound/click")
            end)
        end
    )",
                  wav.string(), 120),
              hall::kExitClean);
    const std::string bytes = testsupport::ReadFile(wav);
    auto mix = engine::AudioClip::DecodeWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "run");
    ASSERT_EQ(mix->Channels(), 2);
    // 120 frames paced at 60 per second take at least 119 frame steps of unscaled time.
    EXPECT_GE(mix->Length(), 119.0f / 60.0f - 0.01f);

    std::size_t music = 0, click = 0, firstMusic = 0, lastMusic = 0, firstClick = 0, lastClick = 0;
    const std::vector<float>& s = mix->Data();
    for (std::size_t i = 0; i < mix->Samples(); ++i) {
        const float left = s[2 * i];
        if (std::fabs(left - 0.25f * 0.8f) < 0.01f) { // music volume 0.8
            if (music++ == 0)
                firstMusic = i;
            lastMusic = i;
        } else if (std::fabs(left - 0.75f) < 0.01f) {
            if (click++ == 0)
                firstClick = i;
            lastClick = i;
        } else {
            ASSERT_LT(std::fabs(left), 0.001f) << "only music, click or silence, at frame " << i;
        }
    }
    // The script waits in scaled time, the file runs in unscaled time, which a slow frame stretches.
    EXPECT_GE(music / 48000.0, 0.25);
    EXPECT_EQ(lastMusic - firstMusic + 1, music) << "one unbroken stretch of music";
    // The click's object is destroyed after the clip's length in scaled frame time, and the file is
    // mixed at the end of each frame for the unscaled time of that frame: when the frame that ends the
    // click is longer than the one that started it (a loaded machine), its last samples fall after
    // the destruction. So: heard, once, in one piece, never longer than the clip.
    EXPECT_GT(click, 0u) << "the click is heard";
    EXPECT_LE(click, 4800u) << "the click, once";
    EXPECT_EQ(lastClick - firstClick + 1, click) << "one unbroken stretch of click";
    EXPECT_GT(firstClick, lastMusic + 48000 / 10) << "a silent gap between music and click";
}

TEST_F(HostAudio, NoneWritesNothingAndAutoRunsWithoutADevice) {
    for (const char* audio : {"none", "auto"}) {
        ASSERT_EQ(
            Run("function Main() LuaFramework.LuaHelper.GetSoundManager():Play('Sound/click') end", audio, 5),
            hall::kExitClean)
            << audio;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path()))
        files += entry.path().extension() == ".wav" && entry.path().parent_path().filename() != "Sound";
    EXPECT_EQ(files, 0u);
}

} // namespace
