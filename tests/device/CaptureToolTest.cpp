// CaptureTool: the space key toggles recording, every recorded frame is saved as PNG at the end of
// the frame under outpath/FolderName, time steps at framrate, and folder names that leave outpath
// are refused.

#include "device/CaptureTool.h"

#include "engine/Application.h"
#include "engine/CaptureTime.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/InputSystem.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(CaptureToolPaths, OutpathIsTheDataPathCutBeforeItsLastSlash) {
    const struct {
        const char* dataPath;
        const char* outpath;
    } cases[] = {{"/home/u/hall/app", "/home/u/hall"}, {"/app", ""}, {"app", "app"}, {"a/b/", "a/b"}};
    for (const auto& c : cases)
        EXPECT_EQ(hall::CaptureTool::OutPathOf(c.dataPath), c.outpath) << c.dataPath;
}

// The recording flag, the capture rate and the data path are shared by the whole process, so the
// fixture resets them before and after each test.
class CaptureToolTest : public ::testing::Test {
protected:
    CaptureToolTest() {
        // The data path ends in "app" so that cutting its last part gives the scratch folder,
        // where the shots are then expected. It is set before the component is created.
        engine::Application::SetDataPath((folder / "app").string());
        engine::CaptureTime::SetFramerate(0);
        hall::CaptureTool::capting = false;
        tool = engine.CreateGameObject("Capture")->AddComponent<hall::CaptureTool>();
    }
    ~CaptureToolTest() override {
        engine::CaptureTime::SetFramerate(0);
        hall::CaptureTool::capting = false;
        engine::Application::ResetToDefaults();
    }
    void Frame(double seconds = 1.0 / 60) {
        clock->Advance(seconds);
        engine.RunFrame();
    }
    // The second frame lets the key come up again, so the next call counts as a new press.
    void PressSpace() {
        input.KeyDown(engine::KeyCode::Space);
        Frame();
        input.KeyUp(engine::KeyCode::Space);
        Frame();
    }
    std::vector<std::filesystem::path> Shots() const {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // With an error_code, a folder that does not exist yields an empty range instead of an
        // exception, so "no shots" and "no folder" both give an empty list.
        for (const auto& entry : std::filesystem::directory_iterator(folder / "screenCapture", ec))
            files.push_back(entry.path());
        return files;
    }

    testsupport::LogCapture log;
    testsupport::ScratchFolder folder{"hall-capture-"};
    // The engine owns the clock through the unique_ptr below, and this pointer is only for moving
    // time on. It has to be declared before the engine, because members are initialised in
    // declaration order.
    engine::ManualClock* clock = new engine::ManualClock(1.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
    engine::InputSystem input{engine};
    hall::CaptureTool* tool = nullptr;
};

TEST_F(CaptureToolTest, SpaceTogglesRecordingAndEachRecordedFrameIsAPngOfTheFrameSize) {
    Frame();
    EXPECT_EQ(tool->outpath, folder.Path().string());
    EXPECT_TRUE(Shots().empty());
    PressSpace();
    EXPECT_TRUE(hall::CaptureTool::capting);
    EXPECT_TRUE(log.Contains("Capture Started .....", engine::LogType::Log));
    ASSERT_FALSE(tool->LastShot().empty());
    EXPECT_EQ(tool->LastShot().parent_path(), folder / "screenCapture");
    EXPECT_EQ(tool->LastShot().filename().string().rfind("screenShot_", 0), 0u);
    EXPECT_EQ(tool->LastShot().extension(), ".png");

    const std::string bytes = testsupport::ReadFile(tool->LastShot());
    // Decoding the bytes shows that the file is a complete image and not merely named .png.
    auto image = engine::Texture2D::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "shot");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), engine::Screen::Width());
    EXPECT_EQ(image->Height(), engine::Screen::Height());

    // A changed time scale makes the reset visible: stopping the recording has to bring it back to
    // 1.0.
    engine.SetTimeScale(0.5);
    PressSpace();
    EXPECT_FALSE(hall::CaptureTool::capting);
    EXPECT_TRUE(log.Contains("Capture Stoped!!!!", engine::LogType::Log));
    EXPECT_EQ(engine.GetTime().timeScale, 1.0);
    const auto last = tool->LastShot();
    // With the folder gone, a shot taken after the stop would show up as a new file or as a
    // changed LastShot.
    std::filesystem::remove_all(folder / "screenCapture");
    Frame();
    EXPECT_TRUE(Shots().empty());
    EXPECT_EQ(tool->LastShot(), last);
}

TEST_F(CaptureToolTest, TimeStepsAtTheCaptureRateUntilTheComponentGoes) {
    Frame();
    EXPECT_EQ(engine::CaptureTime::Framerate(), 30);
    // The clock moves half a second, yet the frame must last 1/30 of a second, because the capture
    // rate replaces measured time.
    Frame(0.5);
    EXPECT_DOUBLE_EQ(engine.GetTime().deltaTime, 1.0 / 30);
    engine::Destroy(tool->gameObject());
    // The destroyed component gives the rate back during this frame, so the following one measures
    // the clock's 0.25 seconds again.
    Frame();
    EXPECT_EQ(engine::CaptureTime::Framerate(), 0);
    Frame(0.25);
    EXPECT_DOUBLE_EQ(engine.GetTime().deltaTime, 0.25);
}

TEST_F(CaptureToolTest, ShotNamesCarryTheTimeAndFolderNamesThatLeaveOutpathAreRefused) {
    Frame();
    // Hour, minute and second are each padded to two digits, so 9, 5 and 7 become 090507.
    EXPECT_EQ(tool->ShotPath(9, 5, 7), folder / "screenCapture" / "screenShot_090507.png");
    // Refused are a step to the parent, an absolute path, a backslash and an empty name.
    for (const char* bad : {"../up", "/etc", "a\\b", ""}) {
        tool->FolderName = bad;
        EXPECT_EQ(tool->ShotPath(9, 5, 7), std::nullopt) << bad;
    }
    tool->FolderName = "../up";
    PressSpace();
    EXPECT_TRUE(log.Contains("leaves", engine::LogType::Error));
    EXPECT_TRUE(tool->LastShot().empty());
    // "../up" seen from outpath would be this folder beside the scratch folder, so it must not
    // have been created.
    EXPECT_FALSE(std::filesystem::exists(folder.Path().parent_path() / "up"));
}

} // namespace
