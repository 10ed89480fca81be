// The demo's button: DemoCanvas from content/demo/scenes/Start.json, content/demo/lua/DemoButton.lua
// and the clicks of content/demo/input/click.txt, played through the input script player as
// `hallhost --input` does. The script's reaction reaches the log.

#include "BehaviourFixture.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputScriptPlayer.h"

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

} // namespace
} // namespace behaviourtest
