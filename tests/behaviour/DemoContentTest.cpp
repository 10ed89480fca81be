// The demo's button: DemoCanvas from content/demo/scenes/Start.json, content/demo/lua/DemoButton.lua
// and the clicks of content/demo/input/click.txt, played through the input script player as
// `hallhost --input` does. The script's reaction reaches the log. And the hall panel the scripts fill
// in after the login.

#include "BehaviourFixture.h"
#include "engine/Transform.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputScriptPlayer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace behaviourtest {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(HALL_SOURCE_DIR) / "content" / "demo";

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoContentTest : public BehaviourFixture {};

TEST_F(DemoContentTest, TheInputFilesClicksReachTheDemoScript) {
    // Only the demo's UI objects: the start-up components of the same file belong to the host.
    nlohmann::json start = nlohmann::json::parse(FileText(kDemo / "scenes" / "Start.json"));
    nlohmann::json scene = {{"objects", nlohmann::json::array()}};
    for (const nlohmann::json& object : start.at("objects"))
        if (object.value("name", "") == "EventSystem" || object.value("name", "") == "DemoCanvas")
            scene["objects"].push_back(object);
    ASSERT_EQ(scene["objects"].size(), 2u);
    ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument("Start", scene, "Start.json"));

    engine::InputScriptParseResult clicks = engine::LoadInputScript(kDemo / "input" / "click.txt");
    ASSERT_TRUE(clicks.Ok());
    const std::size_t expected = clicks.events.size();
    ASSERT_GT(expected, 0u);
    engine::InputScriptPlayer player(*m_engine, *m_input, std::move(clicks.events));

    Frame(); // ticks before the script has loaded find nothing
    lua->DoString(FileText(kDemo / "lua" / "DemoButton.lua"), "=DemoButton.lua");
    // Play the whole file: a frame past the last event's time.
    for (int i = 0; i < 60 * 6; ++i)
        Frame(1.0 / 60.0);
    EXPECT_TRUE(log.Contains("demo hall: ClickButton bound", engine::LogType::Log));
    EXPECT_EQ(log.Count("demo hall: ClickButton clicked"), expected);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(DemoContentTest, TheHallPanelShowsTheLoginsTexts) {
    nlohmann::json start = nlohmann::json::parse(FileText(kDemo / "scenes" / "Start.json"));
    nlohmann::json scene = {{"objects", nlohmann::json::array()}};
    for (const nlohmann::json& object : start.at("objects"))
        if (object.value("name", "") == "DemoCanvas")
            scene["objects"].push_back(object);
    ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument("Start", scene, "Start.json"));
    lua->DoString(FileText(kDemo / "lua" / "DemoButton.lua"), "=DemoButton.lua");
    Frame(); // the first tick binds the button and keeps the canvas
    engine::GameObject* panel =
        engine::GameObject::Find("DemoCanvas")->transform()->Find("HallPanel")->gameObject();
    ASSERT_FALSE(panel->ActiveSelf());
    auto lit = [&] {
        auto frame = engine::CaptureFrame();
        auto rect = *engine::ComputeScreenRect(*panel->transform()->Find("Rooms")->gameObject());
        int n = 0;
        for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y)
            for (int x = static_cast<int>(rect.min.x); x < static_cast<int>(rect.max.x); ++x)
                n += frame->GetPixel(x, frame->Height() - 1 - y)[0] > 180; // light text on the dark panel
        return n;
    };

    lua->DoString(R"(DemoButton.ShowHall("欢迎, Demo player", nil)
                     DemoButton.ShowHall(nil, "房间 1 · Demo room")
                     DemoButton.ShowHall(nil, "桌子 0, 座位 0"))",
                  "=show");
    EXPECT_TRUE(panel->ActiveSelf());
    auto text = [&](const char* child) {
        return panel->transform()->Find(child)->gameObject()->GetComponent<engine::Text>()->text;
    };
    EXPECT_EQ(text("Welcome"), "欢迎, Demo player");
    EXPECT_EQ(text("Rooms"), "房间 1 · Demo room\n桌子 0, 座位 0");
    EXPECT_GT(lit(), 100) << "the room lines are drawn";
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

} // namespace
} // namespace behaviourtest
