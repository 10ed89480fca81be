// Scene loading through the loading scene: GlobeScen.LoadName, the progress text and slider each
// frame, the target scene replacing the loading scene, and the missing name, slider and text.

#include "resources/SceneLoading.h"

#include "binding/Binding.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiRegistration.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "script/enginetypes/EngineTypes.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scene tests write small JSON scenes into a scratch folder, name a target in a static field,
// open the loading scene and step frames until the target is active. On the way they record the
// load's progress, the text and the slider, so that what was shown can be compared with what the
// load reported. The static name outlives a test, which is why the fixture clears it before and
// after. The script tests set the same field from Lua, and the first test checks the text
// formatter alone.
constexpr const char* kLoadingScene = R"({
  "name": "Loading",
  "objects": [{"name": "Canvas", "children": [
    {"name": "Slider", "components": [{"type": "RectTransform"}, {"type": "Slider"}]},
    {"name": "Content", "components": [{"type": "RectTransform"}, {"type": "Text"}, {"type": "SceneLoading"}]}
  ]}]
})";

TEST(SceneLoadingTextTest, ProgressIsWrittenTimesAHundredInTheShortestForm) {
    // Values such as 0.45f and 0.123f have no exact binary form, so the percentages must come out
    // without stray digits: 45 and 12.3. Whole numbers carry no decimal point.
    const struct {
        float progress;
        const char* text;
    } cases[] = {
        {0.0f, "正在加载场景...0%"},       {0.675f, "正在加载场景...67.5%"}, {0.9f, "正在加载场景...90%"},
        {0.45f, "正在加载场景...45%"},     {1.0f, "正在加载场景...100%"},    {0.3f, "正在加载场景...30%"},
        {0.0001f, "正在加载场景...0.01%"}, {0.123f, "正在加载场景...12.3%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hall::SceneLoading::ProgressText(c.progress), c.text) << c.progress;
}

class SceneLoadingTest : public ::testing::Test {
protected:
    SceneLoadingTest() {
        // The scene files name their component types as strings, so the types are registered
        // before a scene is loaded.
        engine::RegisterUiComponents(engine.Registry());
        hall::RegisterSceneLoadingComponent(engine.Registry());
        engine.Scenes().SetScenesDirectory(scenes.Path());
        testsupport::WriteFile(scenes / "Loading.json", kLoadingScene);
        // The object "Table" exists only in this scene, so finding it later shows that the
        // target's content arrived.
        testsupport::WriteFile(scenes / "Table.json", R"({"name": "Table", "objects": [{"name": "Table"}]})");
        hall::GlobeScen::LoadName.reset();
    }
    ~SceneLoadingTest() override { hall::GlobeScen::LoadName.reset(); }

    void Frame() {
        clock->Advance(1.0 / 60);
        engine.RunFrame();
    }
    /// Frames until the active scene is `name` (at most `limit`). While the loading component lives,
    /// records the load's progress before each frame and the text and slider after it (the load
    /// advances at the end of a frame, so a frame shows the progress it began with).
    bool RunUntilScene(const std::string& name, int limit = 20) {
        for (int i = 0; i < limit; ++i) {
            // The component is noted before the frame, because the frame may switch scenes and
            // destroy it.
            hall::SceneLoading* before = hall::SceneLoading::Instance();
            const bool running = before != nullptr;
            // Until the load operation exists, the progress counts as 0.
            const float begun = running && before->asyn ? before->asyn->Progress() : 0.0f;
            Frame();
            // Both objects are looked up again after every frame, since a scene switch destroys
            // them and pointers kept from before would dangle.
            engine::GameObject* content = engine::GameObject::Find("Canvas/Content");
            engine::GameObject* slider = engine::GameObject::Find("Canvas/Slider");
            // A sample is taken only when the same component lived through the frame. The frame
            // that switches scenes adds nothing, and the three lists stay equally long.
            if (running && hall::SceneLoading::Instance() == before && content && slider) {
                progress.push_back(begun);
                texts.push_back(content->GetComponent<engine::Text>()->text);
                values.push_back(slider->GetComponent<engine::Slider>()->Value());
            }
            // This check follows the recording, so the last frame of the loading scene is not
            // lost.
            if (engine.Scenes().GetActiveScene().Name() == name)
                return true;
        }
        return false;
    }

    testsupport::LogCapture log;
    testsupport::ScratchFolder scenes{"hall-scenes-"};
    engine::ManualClock* clock = new engine::ManualClock(1.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
    std::vector<std::string> texts;
    std::vector<float> values;
    std::vector<float> progress;
};

TEST_F(SceneLoadingTest, TheTargetSceneReplacesTheLoadingSceneWithTheProgressShownOnTheWay) {
    // The name has to be in place before the loading scene opens; the next test shows that without
    // it nothing loads.
    hall::GlobeScen::LoadName = "Table";
    ASSERT_TRUE(engine.Scenes().LoadScene("Loading"));
    // The instance is there as soon as LoadScene returns, before a frame has run.
    ASSERT_NE(hall::SceneLoading::Instance(), nullptr);
    ASSERT_TRUE(RunUntilScene("Table")) << "still in " << engine.Scenes().GetActiveScene().Name();
    EXPECT_EQ(hall::SceneLoading::Instance(), nullptr);
    EXPECT_NE(engine::GameObject::Find("Table"), nullptr);
    // At least two samples are needed for the first and last progress to differ below.
    ASSERT_GE(texts.size(), 2u);
    ASSERT_EQ(texts.size(), values.size());
    ASSERT_EQ(texts.size(), progress.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The expected text is built from the progress noted before the frame; the value after the
        // frame may already be further on.
        EXPECT_EQ(texts[i], hall::SceneLoading::ProgressText(progress[i])) << i;
        EXPECT_FLOAT_EQ(values[i], progress[i]) << i;
    }
    EXPECT_EQ(texts.front(), "正在加载场景...0%");
    EXPECT_GT(progress.back(), progress.front());
    // The name stays for the next visit.
    EXPECT_EQ(hall::GlobeScen::LoadName, "Table");
}

TEST_F(SceneLoadingTest, WithoutANameNothingLoadsAndTheLineIsWrittenOnce) {
    ASSERT_TRUE(engine.Scenes().LoadScene("Loading"));
    // A message repeated per frame would be counted ten times here instead of once.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(engine.Scenes().GetActiveScene().Name(), "Loading");
    EXPECT_EQ(log.Count("GlobeScen.LoadName is not set"), 1u);
    // Without a name not even the 0% text is written.
    EXPECT_EQ(engine::GameObject::Find("Canvas/Content")->GetComponent<engine::Text>()->text, "");
}

TEST_F(SceneLoadingTest, AMissingSliderOrTextIsSkipped) {
    // The component sits alone on a root object, with no slider and no text. The Canvas paths find
    // nothing here, so RunUntilScene records no samples and only the switch and the two warnings
    // count.
    testsupport::WriteFile(scenes / "Bare.json", R"({"name": "Bare", "objects": [
        {"name": "Content", "components": [{"type": "SceneLoading"}]}]})");
    hall::GlobeScen::LoadName = "Table";
    ASSERT_TRUE(engine.Scenes().LoadScene("Bare"));
    EXPECT_TRUE(RunUntilScene("Table"));
    EXPECT_TRUE(log.Contains("no slider", engine::LogType::Warning));
    EXPECT_TRUE(log.Contains("no text control", engine::LogType::Warning));
}

TEST_F(SceneLoadingTest, AnUnknownSceneIsReportedAndTheLoadingSceneStays) {
    // No file of this name is in the scratch folder.
    hall::GlobeScen::LoadName = "Nowhere";
    ASSERT_TRUE(engine.Scenes().LoadScene("Loading"));
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(engine.Scenes().GetActiveScene().Name(), "Loading");
    EXPECT_TRUE(log.Contains("the scene Nowhere did not load", engine::LogType::Error));
}

TEST(GlobeScenScriptTest, ScriptsReadAndWriteLoadName) {
    testsupport::LogCapture log;
    engine::Engine engine{std::make_unique<engine::ManualClock>(1.0)};
    engine::GameObject* host = engine.CreateGameObject("GameManager");
    // The module list is completed before AddComponent, which is handed the list when it creates
    // the manager.
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.push_back(&hall::OpenGlobeScen);
    auto* lua = host->AddComponent<hall::LuaManager>(modules);
    ASSERT_NE(lua->lua(), nullptr);
    hall::GlobeScen::LoadName.reset();
    // An unset name reads as nil in scripts, not as an empty string.
    EXPECT_TRUE(lua->lua()->DoString("return GameFramework.GlobeScen.LoadName == nil", "=t").at(0).AsBool());
    // The name belongs to the class itself, while New must also work even though the instance is
    // not used.
    lua->lua()->DoString(
        "GameFramework.GlobeScen.LoadName = 'Table'; local g = GameFramework.GlobeScen.New()", "=t");
    EXPECT_EQ(hall::GlobeScen::LoadName, "Table");
    // Assigning nil empties the optional instead of storing a text.
    lua->lua()->DoString("GameFramework.GlobeScen.LoadName = nil", "=t");
    EXPECT_FALSE(hall::GlobeScen::LoadName.has_value());
}

TEST_F(SceneLoadingTest, AScriptNamesTheTargetAndOpensTheLoadingScene) {
    engine::GameObject* host = engine.CreateGameObject("GameManager");
    // The host carries the Lua state that is used again after two scene switches. Without this
    // call the first switch would destroy it and leave the pointer below dangling.
    engine.Scenes().DontDestroyOnLoad(host);
    hall::ScriptModules modules = hall::DefaultScriptModules();
    // The script below uses both the scene manager and GlobeScen, so both openers join the list.
    modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes);
    modules.classes.push_back(&hall::OpenGlobeScen);
    auto* lua = host->AddComponent<hall::LuaManager>(modules);
    ASSERT_NE(lua->lua(), nullptr);
    // The assert turns a refused load into a script error, so it cannot pass unnoticed.
    lua->lua()->DoString("GameFramework.GlobeScen.LoadName = 'Table'\n"
                         "assert(Engine.SceneManager.LoadScene('Loading'))",
                         "=t");
    EXPECT_TRUE(RunUntilScene("Table"));
    // A name that climbs out of the scenes folder gives false and raises no error.
    EXPECT_FALSE(
        lua->lua()->DoString("return Engine.SceneManager.LoadScene('../outside')", "=t").at(0).AsBool());
}

} // namespace
