/*
 * Checks how object trees are built from JSON templates and scene files, copied from live objects
 * and replaced by a scene load. The fixture registers Gauge, points the data path at a temporary
 * folder and writes scene files there; the tests then load or instantiate, and inspect the result
 * through lookups and captured log lines. Gauge serves twice: its fields receive the parsed
 * values, and its Awake and OnDestroy leave a record of having run. It has to be registered before
 * any JSON names it, since an unknown type is reported and skipped.
 */
#include "EngineTestSupport.h"
#include "engine/ComponentRegistry.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using enginetest::EngineFixture;
using enginetest::LogCapture;
using enginetest::TempDir;
using nlohmann::json;

/// A component with one field of each common kind; records what Awake saw.
class Gauge : public engine::Component {
public:
    float value = 0;
    int steps = 0;
    bool flag = false;
    std::string label;
    glm::vec3 offset{0.0f};
    engine::Color tint;
    engine::Handle<engine::GameObject> target;
    engine::Handle<engine::Transform> targetTransform;
    engine::PrefabPtr spawn;
    std::vector<engine::PrefabPtr> spawns;
    // Copied from value in Awake. The start value -1 differs from value's default of 0, so an
    // Awake that never ran can be told from one that ran before the fields were set.
    float valueAtAwake = -1;
    std::string targetAtAwake;
    // Static, so it can still be read after the counted objects are gone.
    static inline int destroyed = 0;

protected:
    void Awake() override {
        valueAtAwake = value;
        // A handle tests false without a live object, so the name is read only when there is one.
        targetAtAwake = target ? target->Name() : "";
    }
    void OnDestroy() override { ++destroyed; }
};

void RegisterTestComponents(engine::ComponentRegistry& registry) {
    // Ties the names used in JSON to members, and the member's type decides which JSON value fits.
    // A name not listed here is reported as an unknown field.
    registry.Register<Gauge>("Gauge")
        .Field("value", &Gauge::value)
        .Field("steps", &Gauge::steps)
        .Field("flag", &Gauge::flag)
        .Field("label", &Gauge::label)
        .Field("offset", &Gauge::offset)
        .Field("tint", &Gauge::tint)
        .Field("target", &Gauge::target)
        .Field("targetTransform", &Gauge::targetTransform)
        .Field("spawn", &Gauge::spawn)
        .Field("spawns", &Gauge::spawns);
}

class Scenes : public EngineFixture {
protected:
    // m_dir is declared further down but is still constructed before this body runs, as is the
    // base class that holds m_engine.
    Scenes() {
        RegisterTestComponents(m_engine->Registry());
        engine::Application::SetDataPath(m_dir.Path().string());
        std::filesystem::create_directories(m_dir.Path() / "scenes");
        // The counter is static and would otherwise carry over from an earlier test.
        Gauge::destroyed = 0;
    }
    void WriteScene(const std::string& name, const json& doc) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test loads it.
        std::ofstream(m_dir.Path() / "scenes" / (name + ".json")) << doc.dump(2);
    }
    TempDir m_dir;
};

// References are resolved from the root of the template: "." is the root itself and "Slider" its
// child. "Coin" is a name looked up in the templates block, while "Inline" is written out in
// place.
const json kPanelTemplate = json::parse(R"({
  "name": "Panel",
  "children": [
    {"name": "Slider", "transform": {"position": [1, 2, 3]},
     "components": [{"type": "Gauge", "fields": {
        "value": 0.5, "steps": 3, "flag": true, "label": "vol", "offset": [1, 0, 0], "tint": "#FF000080",
        "target": {"ref": "."}, "targetTransform": {"ref": "Slider"}, "spawn": {"template": "Coin"},
        "spawns": [{"template": "Coin"}, {"template": {"name": "Inline"}}]}}]}
  ],
  "templates": {"Coin": {"name": "Coin", "tag": "Money"}}
})");

TEST_F(Scenes, TemplateInstantiationBuildsTheTreeWithFieldsSetBeforeAwake) {
    engine::Prefab prefab("Panel", kPanelTemplate);
    engine::GameObject* clone = m_engine->Instantiate(prefab);
    ASSERT_NE(clone, nullptr);
    // Only the root gets the "(Clone)" suffix; the child is still found as "Slider".
    EXPECT_EQ(clone->Name(), "Panel(Clone)");
    EXPECT_EQ(engine::GameObject::Find("Panel(Clone)/Slider"),
              clone->transform()->Find("Slider")->gameObject());
    Gauge* gauge = clone->GetComponentInChildren<Gauge>();
    ASSERT_NE(gauge, nullptr);
    // Seeing 0.5 here and not the default 0 shows that the fields were set before Awake. The
    // target was resolved by then too, to a root that already had its final name.
    EXPECT_FLOAT_EQ(gauge->valueAtAwake, 0.5f);
    EXPECT_EQ(gauge->targetAtAwake, "Panel(Clone)");
    EXPECT_EQ(gauge->steps, 3);
    EXPECT_TRUE(gauge->flag);
    EXPECT_EQ(gauge->label, "vol");
    EXPECT_EQ(gauge->offset, glm::vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(gauge->tint.r, 1.0f);
    // The last two digits of "#FF000080" are alpha: 0x80 is 128, which scaled to the range 0 to 1
    // is about 0.502.
    EXPECT_NEAR(gauge->tint.a, 128.0f / 255.0f, 1e-6);
    // The gauge sits on Slider itself, so the reference must lead to its own transform.
    EXPECT_EQ(gauge->targetTransform.Get(), gauge->transform());
    ASSERT_TRUE(gauge->spawn);
    EXPECT_EQ(gauge->spawn->Name(), "Coin");
    ASSERT_EQ(gauge->spawns.size(), 2u);
    EXPECT_EQ(gauge->spawns[1]->Name(), "Inline");
    EXPECT_EQ(gauge->transform()->LocalPosition(), glm::vec3(1, 2, 3));
    // A template reached through a field instantiates too, under a parent.
    engine::GameObject* coin = m_engine->Instantiate(*gauge->spawn, clone->transform());
    EXPECT_EQ(coin->Name(), "Coin(Clone)");
    EXPECT_EQ(coin->Tag(), "Money");
    EXPECT_EQ(coin->transform()->Parent(), clone->transform());
}

TEST_F(Scenes, CopyingALiveTreeRemapsInnerReferences) {
    engine::GameObject* outside = m_engine->CreateGameObject("Outside");
    engine::GameObject* root = m_engine->CreateGameObject("Root");
    engine::GameObject* child = m_engine->CreateGameObject("Child");
    child->transform()->SetParent(root->transform());
    child->SetTag("Kid");
    Gauge* g = root->AddComponent<Gauge>();
    g->value = 2.5f;
    // This reference stays inside the tree, while the child's leads out of it. The copy must turn
    // the first towards its own Child and leave the second on Outside.
    g->target = child;
    Gauge* g2 = child->AddComponent<Gauge>();
    g2->target = outside;
    engine::GameObject* copy = m_engine->Instantiate(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Root(Clone)");
    Gauge* cg = copy->GetComponent<Gauge>();
    ASSERT_NE(cg, nullptr);
    EXPECT_FLOAT_EQ(cg->value, 2.5f);
    engine::Transform* copiedChild = copy->transform()->Find("Child");
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_EQ(copiedChild->gameObject()->Tag(), "Kid");
    EXPECT_EQ(cg->target.Get(), copiedChild->gameObject());
    EXPECT_EQ(copiedChild->gameObject()->GetComponent<Gauge>()->target.Get(), outside);
}

TEST_F(Scenes, LoadSceneReplacesTheSceneAndKeepsDontDestroyOnLoadObjects) {
    WriteScene("First", json::parse(R"({"objects": [
        {"name": "GlobalGenerator", "tag": "Boot", "components": [{"type": "Gauge"}]},
        {"name": "Canvas", "children": [{"name": "Panel", "active": false}]}]})"));
    WriteScene("Second", json::parse(R"({"objects": [{"name": "Hall"}]})"));
    ASSERT_TRUE(m_engine->Scenes().LoadScene("First"));
    EXPECT_EQ(m_engine->Scenes().GetActiveScene().Name(), "First");
    engine::GameObject* boot = engine::GameObject::FindWithTag("Boot");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->Name(), "GlobalGenerator");
    EXPECT_EQ(engine::GameObject::Find("Canvas/Panel"), nullptr); // inactive objects are not found
    // The transform's own Find does reach the inactive panel. Index 1 is Canvas, as root objects
    // keep the order of the file.
    EXPECT_NE(m_engine->Scenes().GetActiveScene().RootObjects()[1]->transform()->Find("Panel"), nullptr);
    engine::GameObject* keeper = m_engine->CreateGameObject("GameManager");
    keeper->AddComponent<Gauge>();
    engine::DontDestroyOnLoad(keeper);
    // Used in place of the raw pointer, because the next load destroys the object and a handle can
    // then be tested.
    engine::Handle<engine::GameObject> bootHandle(boot);

    ASSERT_TRUE(m_engine->Scenes().LoadScene("Second"));
    EXPECT_FALSE(bootHandle);
    // Two gauges exist at this point: the one from the first scene is destroyed with it, and the
    // keeper's survives.
    EXPECT_EQ(Gauge::destroyed, 1);
    EXPECT_EQ(engine::GameObject::Find("GameManager"), keeper);
    EXPECT_NE(engine::GameObject::Find("Hall"), nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<Gauge>().size(), 1u);
    EXPECT_EQ(engine::FindObjectOfType<Gauge>()->gameObject(), keeper);
}

// A bad entry costs only itself: the unknown type is dropped, while the Gauge beside it is still
// created with steps 4 and its value left at 0. Messages name the file and the object's path from
// the root. An unknown field is a warning; the other problems are errors.
TEST_F(Scenes, BadEntriesAreReportedWithFileAndObjectAndSkipped) {
    LogCapture logs;
    WriteScene("Broken", json::parse(R"({"objects": [
        {"name": "Root", "children": [{"name": "Leaf", "components": [
            {"type": "NoSuchThing"},
            {"type": "Gauge", "fields": {"value": "loud", "steps": 4, "target": {"ref": "missing"}, "bogus": 1}}]}]}]})"));
    ASSERT_TRUE(m_engine->Scenes().LoadScene("Broken"));
    EXPECT_TRUE(logs.Contains("Broken.json: object \"Root/Leaf\"", engine::LogType::Error));
    EXPECT_TRUE(logs.Contains("unknown component type \"NoSuchThing\"", engine::LogType::Error));
    EXPECT_TRUE(logs.Contains("field \"value\": expected a number", engine::LogType::Error));
    EXPECT_TRUE(logs.Contains("no object \"missing\"", engine::LogType::Error));
    EXPECT_TRUE(logs.Contains("unknown field \"bogus\"", engine::LogType::Warning));
    Gauge* gauge = engine::GameObject::Find("Root/Leaf")->GetComponent<Gauge>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->steps, 4);
    EXPECT_FLOAT_EQ(gauge->value, 0.0f);
}

TEST_F(Scenes, MissingOrRefusedScenesLeaveTheActiveSceneAlone) {
    LogCapture logs;
    WriteScene("Ok", json::parse(R"({"objects": [{"name": "Stay"}]})"));
    ASSERT_TRUE(m_engine->Scenes().LoadScene("Ok"));
    std::ofstream(m_dir.Path() / "scenes" / "NotJson.json") << "{ not json";
    // "Nope" has no file and "NotJson" cannot be parsed; the other four are refused for the name
    // itself.
    for (const char* name : {"Nope", "NotJson", "../Ok", "/etc/passwd", "a\\b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_engine->Scenes().LoadScene(name));
        EXPECT_NE(engine::GameObject::Find("Stay"), nullptr);
        // A refused name must show as failed on the operation as soon as it is returned. The two
        // acceptable names are excused, since they may fail only once the file is read.
        EXPECT_TRUE(m_engine->Scenes().LoadSceneAsync(name)->Failed() || std::string(name) == "Nope" ||
                    std::string(name) == "NotJson");
    }
    // Gives the operations still pending time to run out, after which the active scene must be
    // unchanged.
    Frames(4);
    EXPECT_NE(engine::GameObject::Find("Stay"), nullptr);
}

TEST_F(Scenes, AsyncLoadReportsProgressAndCanHoldActivation) {
    WriteScene("Target", json::parse(R"({"objects": [{"name": "Arrived"}]})"));
    auto op = m_engine->Scenes().LoadSceneAsync("Target");
    op->SetAllowSceneActivation(false);
    // The first entry is taken before any frame, so four frames give five values.
    std::vector<float> progress{op->Progress()};
    for (int i = 0; i < 4; ++i) {
        Frame();
        progress.push_back(op->Progress());
    }
    // Progress moves a step per frame and then stays at 0.9 for as long as activation is held
    // back; 1.0 comes only with the activation.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.3f, 0.9f, 0.9f, 0.9f}));
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(engine::GameObject::Find("Arrived"), nullptr);
    bool completed = false;
    // Added while the load is ready but held back, so it has to run when the operation completes
    // in the next frame.
    op->OnCompleted([&](engine::AsyncOperation&) { completed = true; });
    op->SetAllowSceneActivation(true);
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_NE(engine::GameObject::Find("Arrived"), nullptr);
    EXPECT_EQ(m_engine->Scenes().GetActiveScene().Name(), "Target");
}

TEST_F(Scenes, LoadSceneDuringAFrameHappensAtItsEnd) {
    WriteScene("Next", json::parse(R"({"objects": [{"name": "New"}]})"));
    engine::GameObject* old = m_engine->CreateGameObject("Old");
    auto* rec = AddRecorder(old, "old");
    // Starts as true, so the check below also fails if onUpdate never runs.
    bool foundNewDuringUpdate = true;
    rec->onUpdate = [&] {
        // Called from the Update of an object in the scene being replaced. Swapping at once would
        // destroy that object in the middle of its own call.
        m_engine->Scenes().LoadScene("Next");
        foundNewDuringUpdate = engine::GameObject::Find("New") != nullptr;
    };
    Frame();
    EXPECT_FALSE(foundNewDuringUpdate);
    // The old object's last event is its destruction, so it went through its frame before the
    // swap.
    EXPECT_EQ(m_events.back(), "old.OnDestroy");
    EXPECT_NE(engine::GameObject::Find("New"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Old"), nullptr);
}

TEST_F(Scenes, AddComponentByNameUsesTheRegistry) {
    LogCapture logs;
    engine::GameObject* go = m_engine->CreateGameObject("A");
    engine::Component* c = go->AddComponent("Gauge");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TypeName(), "Gauge");
    EXPECT_EQ(go->GetComponent("Gauge"), c);
    // An unknown name gives a null pointer and an error line; no component is made.
    EXPECT_EQ(go->AddComponent("Missing"), nullptr);
    EXPECT_TRUE(logs.Contains("unknown component type \"Missing\"", engine::LogType::Error));
}

TEST_F(Scenes, TemplateResolverSuppliesTemplatesTheFileDoesNotHold) {
    auto coin =
        std::make_shared<const engine::Prefab>("BundleCoin", json::parse(R"({"name": "BundleCoin"})"));
    // The lambda holds its own shared pointer to coin, so the prefab lives as long as the resolver
    // does. For other names it returns null.
    m_engine->Registry().SetTemplateResolver(
        [coin](std::string_view name) { return name == "BundleCoin" ? coin : nullptr; });
    // This template has no templates block, so the name "BundleCoin" can be found only through the
    // resolver.
    engine::Prefab prefab("Spawner", json::parse(R"({"components": [{"type": "Gauge", "fields":
        {"spawn": {"template": "BundleCoin"}}}]})"));
    engine::GameObject* spawner = m_engine->Instantiate(prefab);
    // Compares pointers: the field must hold the very prefab the resolver returned, not a copy of
    // it.
    EXPECT_EQ(spawner->GetComponent<Gauge>()->spawn, coin);
}

} // namespace
