/*
 * Checks that DontDestoryObject copies its scene templates into objects that survive a scene
 * change, and does so only once. A scene document is loaded, a frame is run and the objects are
 * counted by name; the same document is then loaded again to show that the copy neither disappears
 * nor doubles.
 */
#include "core/StartupComponents.h"
#include "engine/Clock.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Visits all objects because names need not be unique: a lookup by name would return one object
// and hide a second copy. Each comparison adds 0 or 1.
int CountNamed(engine::Engine& engine, const std::string& name) {
    int count = 0;
    engine.Scenes().ForEachObject([&](engine::GameObject* o) { count += o->Name() == name; });
    return count;
}

// InitSingletion is process-wide: its whole life is one test.
TEST(DontDestoryObject, CopiesTemplatesOnceUnderTheirOwnNamesAndKeepsThemAcrossScenes) {
    engine::log::SetStderrEnabled(false);
    engine::Engine engine(std::make_unique<engine::ManualClock>());
    hall::RegisterStartupComponents(engine.Registry(), nullptr);
    auto scene = nlohmann::json::parse(R"({
        "templates": { "Persistent": { "name": "Persistent", "children": [ { "name": "Child" } ] } },
        "objects": [ { "name": "Holder", "components": [
            { "type": "DontDestoryObject", "fields": { "templates": [ { "template": "Persistent" } ] } } ] } ]
    })");
    ASSERT_TRUE(engine.Scenes().LoadSceneFromDocument("First", scene, "first.json"));
    engine.RunFrame();
    EXPECT_EQ(CountNamed(engine, "Persistent"), 1);
    // The copy has to carry the template's own name, since a suffix would break lookups by path
    // such as the next one.
    EXPECT_EQ(CountNamed(engine, "Persistent(Clone)"), 0);
    EXPECT_NE(engine::GameObject::Find("Persistent/Child"), nullptr);

    // The same scene again: the holder is new, the copy survives, nothing is copied twice.
    ASSERT_TRUE(engine.Scenes().LoadSceneFromDocument("First", scene, "first.json"));
    engine.RunFrame();
    EXPECT_EQ(CountNamed(engine, "Persistent"), 1);
    // A single Holder shows that the second load removed the first scene's objects, so the
    // surviving copy really did outlive its scene.
    EXPECT_EQ(CountNamed(engine, "Holder"), 1);
    engine::log::SetStderrEnabled(true);
}

} // namespace
