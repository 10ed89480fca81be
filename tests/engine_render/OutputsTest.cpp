// The scene dump, timed screenshots and the per-click log of input scripts.

#include "engine/assets/Texture2D.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputScriptPlayer.h"
#include "engine/render/FrameOutputs.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Selectable.h"
#include "engine_ui/UiFixture.h"
#include "support/Files.h"

#include <nlohmann/json.hpp>

namespace rendertest {
namespace {

using Kind = engine::FrameOutputRequest::Kind;

// Adds a search through dumped object trees to the UI fixture. The tests place their rectangles by
// centre and size on a 1280 by 720 screen, and the expected numbers follow from that.
class OutputsTest : public uitest::UiFixture {
protected:
    // Searches depth first, a parent before its children, and returns the first object with the
    // name, or null. The pointer leads into the JSON that was passed in, so that dump must outlive
    // it and stay unchanged.
    static const nlohmann::json* Find(const nlohmann::json& objects, const std::string& name) {
        for (const auto& o : objects) {
            if (o["name"] == name)
                return &o;
            if (const auto* found = Find(o["children"], name))
                return found;
        }
        return nullptr;
    }
};

TEST_F(OutputsTest, DumpGivesTreeFlagsComponentsAndScreenRectangles) {
    engine::GameObject* panel = Rect("Panel", {640, 360}, {400, 200});
    auto* rt = Rect("Corner", {0, 0}, {50, 20}, panel)->GetComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1}; // top-right corner of the panel
    // With anchors and pivot all at the top right, this is the offset between the two top-right
    // corners: (840, 460) becomes (830, 455). Taking off the size of 50 by 20 gives the lower left
    // (780, 435) that the dump reports.
    rt->SetAnchoredPosition({-10, -5});
    // Inactive objects stay in the dump and are marked by their flags, so they can still be found
    // there.
    engine::GameObject* hidden = Rect("Hidden", {100, 100}, {10, 10}, panel);
    hidden->SetActive(false);
    m_engine->CreateGameObject("Plain");

    nlohmann::json dump = engine::DumpScene(m_engine->Scenes());
    EXPECT_EQ(dump["screen"]["width"], 1280);
    const auto& objects = dump["scenes"][0]["objects"];
    const auto* corner = Find(objects, "Corner");
    ASSERT_NE(corner, nullptr);
    // Panel spans 440..840 x 260..460; the corner's top-right sits 10 left of and 5 below its own.
    EXPECT_EQ((*corner)["rect"], (nlohmann::json{{"x", 780}, {"y", 435}, {"width", 50}, {"height", 20}}));
    EXPECT_EQ((*Find(objects, "Panel"))["rect"]["x"], 440);
    const auto* hiddenDump = Find(objects, "Hidden");
    EXPECT_EQ((*hiddenDump)["active"], false);
    EXPECT_EQ((*hiddenDump)["activeInHierarchy"], false);
    std::vector<std::string> types;
    for (const auto& c : (*corner)["components"])
        types.push_back(c["type"]);
    // The order counts here as well as the names.
    EXPECT_EQ(types, (std::vector<std::string>{"Transform", "RectTransform", "Image"}));
    const auto* plain = Find(objects, "Plain");
    EXPECT_FALSE(plain->contains("rect")) << "not under a canvas";
}

TEST_F(OutputsTest, ParsesFileAndTime) {
    // The file and the seconds are compared for accepted arguments only; no seconds means the
    // argument named no time.
    struct Case {
        const char* outputArg;
        bool ok;
        const char* file;
        std::optional<double> seconds;
    };
    for (const Case& c :
         {Case{"shot.png", true, "shot.png", std::nullopt}, Case{"a/shot.png@2.5", true, "a/shot.png", 2.5},
          Case{"me@host.png", true, "me@host.png", std::nullopt}, Case{"x.png@0", true, "x.png", 0.0},
          Case{"x.png@-1", false, "", std::nullopt}, Case{"@3", false, "", std::nullopt},
          Case{"", false, "", std::nullopt}}) {
        SCOPED_TRACE(c.outputArg);
        std::string error;
        auto r = engine::ParseFrameOutput(Kind::Screenshot, c.outputArg, error);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            // A refused argument has no result, and reading through the empty optional below would
            // be undefined.
            continue;
        }
        EXPECT_EQ(r->file, c.file);
        EXPECT_EQ(r->seconds, c.seconds);
    }
}

TEST_F(OutputsTest, TimedShotsShowThatMomentAndTheRestTheLastFrame) {
    testsupport::ScratchFolder dir;
    auto* image = Rect("Box", {640, 360}, {100, 100})->GetComponent<engine::Image>();
    image->color = {1, 0, 0, 1};
    {
        uitest::LogCapture log;
        // The outputs must exist before the frames run, so that they can catch their moments. The
        // 60 frames last one second: 0.5 s comes while the box is still red, whereas 30 s is never
        // reached.
        engine::FrameOutputs outputs(*m_engine, {{Kind::Screenshot, dir / "early.png", 0.5},
                                                 {Kind::Screenshot, dir / "late.png", 30.0},
                                                 {Kind::Screenshot, dir / "last.png", std::nullopt},
                                                 {Kind::SceneDump, dir / "scene.json", 0.0}});
        for (int i = 0; i < 60; ++i) {
            if (i == 45) // 0.75 s after the first frame
                image->color = {0, 0, 1, 1};
            Frame();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "last.png")) << "written when the run ends";
        // Finish writes what is still waiting from the last frame: the shot without a time, and
        // the one for 30 s together with a warning. Both therefore show the blue box.
        EXPECT_TRUE(outputs.Finish());
        EXPECT_TRUE(log.Contains("the run ended before 30 s", engine::LogType::Warning));
    }
    // Reads the middle of the screen, well inside the box, so the result does not depend on
    // whether image rows count from the top or the bottom.
    auto pixel = [&](const char* name) {
        auto bytes = testsupport::ReadFile(dir / name);
        return engine::Texture2D::Decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name)
            ->GetPixel(640, 360);
    };
    EXPECT_EQ(pixel("early.png"), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel("late.png"), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel("last.png"), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    auto dump = nlohmann::json::parse(testsupport::ReadFile(dir / "scene.json"));
    EXPECT_NE(Find(dump["scenes"][0]["objects"], "Box"), nullptr);
}

TEST_F(OutputsTest, FailedWriteMakesFinishFail) {
    testsupport::ScratchFolder dir;
    // A plain file stands where the output path needs a folder, so the write fails whatever rights
    // the test runs with.
    testsupport::WriteFile(dir / "file", "x");
    uitest::LogCapture log;
    // Without a time the dump is not due until Finish, so the failure shows in its result.
    engine::FrameOutputs outputs(*m_engine, {{Kind::SceneDump, dir / "file/scene.json", std::nullopt}});
    Frame();
    EXPECT_FALSE(outputs.Finish());
    EXPECT_TRUE(log.Contains("cannot write", engine::LogType::Error));
}

TEST_F(OutputsTest, EachScriptedClickLogsWhatTheEventSystemHits) {
    // The button lies under a label that takes no pointers, and under a higher canvas's panel on the right.
    Control<engine::Button>("Button", {200, 200}, {200, 100});
    auto* label =
        Rect("Label", {200, 200}, {200, 100}, m_canvasObject->transform()->Find("Button")->gameObject());
    // The label covers the whole button, so it would take the click if it were still a target.
    // Switched off, it lets the pointer through to the button, and the log names that.
    label->GetComponent<engine::Image>()->raycastTarget = false;
    engine::GameObject* top = m_engine->CreateGameObject("Overlay");
    // The higher sorting order puts this canvas in front of the fixture's own.
    top->AddComponent<engine::Canvas>()->sortingOrder = 5;
    top->AddComponent<engine::RectTransform>();
    // The panel covers x 270 to 310 and the button x 100 to 300, so the click at 290 lies on both
    // and has to go to the panel on the upper canvas.
    Rect("Panel", {290, 200}, {40, 40}, top);

    // Each line starts with its time in seconds. The point (900, 600) lies outside every rectangle
    // here, and the tap is resolved in the same way as a click.
    auto parsed = engine::ParseInputScript(
        "0 click 150 200\n0.1 click 290 200\n0.2 click 900 600\n0.3 tap 1 150 200\n");
    ASSERT_TRUE(parsed.Ok());
    uitest::LogCapture log;
    {
        engine::InputScriptPlayer player(*m_engine, *m_input, parsed.events);
        // 30 frames are half a second at the fixture's 60 per second, enough to pass the last
        // event at 0.3 s.
        for (int i = 0; i < 30; ++i)
            Frame();
    }
    EXPECT_TRUE(log.Contains("Input script line 1: click 150 200 -> Canvas/Button", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("Input script line 2: click 290 200 -> Overlay/Panel", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("Input script line 3: click 900 600 -> nothing", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("Input script line 4: tap 1 150 200 -> Canvas/Button", engine::LogType::Log));
}

} // namespace
} // namespace rendertest
