// The demo's presentation pieces: DemoRewards from content/demo/scenes/Start.json and
// content/demo/lua/DemoRewards.lua.

#include "PresentationFixture.h"
#include "engine/SceneManager.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
const fs::path kDemo = fs::path(HALL_SOURCE_DIR) / "content" / "demo";

// Opens in binary mode so the bytes reach the parser unchanged. A file that can't be opened gives
// an empty string rather than an error here; for the scene, the JSON parse then throws, which
// fails the test.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoRewardsTest : public presentationtest::PresentationFixture {};

TEST_F(DemoRewardsTest, TheDigitRowShowsItsNumberAndTheRewardArrives) {
    nlohmann::json start = nlohmann::json::parse(FileText(kDemo / "scenes" / "Start.json"));
    nlohmann::json scene = {{"objects", nlohmann::json::array()}};
    // Copies the one object under test out of the full scene, so the other scene objects can't add
    // log lines or errors to the counts below.
    for (const nlohmann::json& object : start.at("objects"))
        if (object.value("name", "") == "DemoRewards")
            scene["objects"].push_back(object);
    ASSERT_EQ(scene["objects"].size(), 1u);
    ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument("Start", scene, "Start.json"));
    Frame(); // ticks before the script has loaded find nothing
    lua->DoString(FileText(kDemo / "lua" / "DemoRewards.lua"), "=DemoRewards.lua");
    // 120 frames of 1/60 s give the script two simulated seconds, within which the reward must be
    // announced, fly and arrive.
    for (int i = 0; i < 120; ++i)
        Frame(1.0 / 60.0);
    EXPECT_EQ(log.Count("demo hall: digit "), 4u);
    EXPECT_TRUE(log.Contains("demo hall: digit 1 at (-1.5, 0.0, 0.0)", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("demo hall: digit 4 at (1.5, 0.0, 0.0)", engine::LogType::Log));
    EXPECT_GE(log.Count("demo hall: reward at "), 3u);
    EXPECT_TRUE(log.Contains("demo hall: reward arrived after", engine::LogType::Log));
    // The coin must be gone by now: arriving removes it from the canvas.
    EXPECT_EQ(engine::GameObject::Find("DemoRewards/RewardCanvas/Coin"), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

} // namespace
