/*
 * Checks the start-up sequence: a GlobalGenerator component is given a plan, and running a frame
 * adds the progress view, then creates the managers in plan order and registers them with
 * AppFacade. Managers, view and log callback all write to g_events, so the order across these
 * classes can be compared as one list. Each test has its own Engine with a manual clock, while
 * AppFacade is a single instance that the tests share.
 */
#include "core/AppConst.h"
#include "core/Base.h"
#include "core/Facade.h"
#include "core/HostSettings.h"
#include "core/NotiConst.h"
#include "core/StartupComponents.h"
#include "core/StartupPlan.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using hall::AppFacade;

std::vector<std::string> g_events;

/// A manager that records the order of creation and what was registered when it woke.
class RecordingManager : public hall::Manager {
protected:
    void Awake() override {
        // Shows that a manager wakes before it is registered: "First" sees "-" during its own
        // Awake, while "Second" already finds "First".
        std::string registered = AppFacade::Instance().GetManager<RecordingManager>("First") ? "First" : "-";
        g_events.push_back(gameObject()->Name() + ":awake(" + registered + ")");
    }
};
class SecondManager : public RecordingManager {};

class ProgressView : public hall::View {
public:
    void OnMessage(hall::IMessage& m) override { g_events.push_back("view:" + m.Name()); }

protected:
    // Registering in Awake lets the view hear messages as soon as AddComponent has returned,
    // without a frame in between.
    void Awake() override { RegisterMessage(this, {hall::NotiConst::UPDATE_MESSAGE}); }
};

class EngineFixture : public testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        engine::log::SetStderrEnabled(false);
        m_log = engine::log::AddCallback([](std::string_view msg, std::string_view, engine::LogType) {
            // Only this exact line becomes an event, so other log output cannot disturb the
            // expected order.
            if (msg == "StartUpCommand StartUp-------->>>>>")
                g_events.push_back("logged");
        });
        auto clock = std::make_unique<engine::ManualClock>();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
    }
    void TearDown() override {
        // The engine goes first, so whatever it logs while shutting down is still kept off stderr.
        m_engine.reset();
        engine::log::RemoveCallback(m_log);
        engine::log::SetStderrEnabled(true);
    }
    std::unique_ptr<engine::Engine> m_engine;

private:
    int m_log = 0;
};

// The plan is shared because the start-up test hands the same one to two generators.
std::shared_ptr<hall::StartupPlan> MakePlan() {
    auto plan = std::make_shared<hall::StartupPlan>();
    plan->addProgressView = [](engine::GameObject& generator) {
        g_events.push_back("view added to " + generator.Name());
        generator.AddComponent<ProgressView>();
    };
    plan->managers.push_back(hall::ManagerStepOf<RecordingManager>("First"));
    plan->managers.push_back(hall::ManagerStepOf<SecondManager>("Second"));
    return plan;
}

// One process runs start-up once, so the whole sequence and its re-entry guard are one test.
TEST_F(EngineFixture, StartUpRunsOnceInTheFixedOrderAndGuardsReEntry) {
    // Any value other than 1 will do. It proves that start-up sets the counter, since the check
    // for 1 below could otherwise pass on a value left from before.
    hall::AppConst::UpdateURLReqCount = 5;
    auto plan = MakePlan();
    engine::GameObject* generator = engine::GameObject::Create("GlobalGenerator");
    generator->AddComponent<hall::GlobalGenerator>(plan);
    EXPECT_TRUE(g_events.empty()); // the creation step does nothing
    m_engine->RunFrame();

    // Both managers report the name GameManager because they are components of one object.
    EXPECT_EQ(g_events, (std::vector<std::string>{"view added to GlobalGenerator", "GameManager:awake(-)",
                                                  "GameManager:awake(First)", "logged"}));
    EXPECT_EQ(hall::AppConst::UpdateURLReqCount, 1);
    AppFacade& facade = AppFacade::Instance();
    // The start-up command is gone once it has run, which is why sending START_UP again below has
    // no effect.
    EXPECT_FALSE(facade.HasCommand(hall::NotiConst::START_UP));
    ASSERT_NE(facade.AppGameManager(), nullptr);
    EXPECT_NE(facade.GetManager<SecondManager>("Second"), nullptr);
    EXPECT_EQ(facade.GetManager<SecondManager>("First"), nullptr); // registered with another type

    // The view listens; "StartUp" reaches nobody now.
    g_events.clear();
    facade.SendMessageCommand(hall::NotiConst::UPDATE_MESSAGE, std::string("x"));
    facade.SendMessageCommand(hall::NotiConst::START_UP);
    EXPECT_EQ(g_events, (std::vector<std::string>{"view:UpdateMessage"}));

    // AddManager<T> with a registered name returns it and adds nothing.
    auto* first = facade.GetManager<RecordingManager>("First");
    g_events.clear();
    EXPECT_EQ(facade.AddManager<RecordingManager>("First"), first);
    EXPECT_TRUE(g_events.empty());
    // The name belongs to a manager of another type, so there is no pointer of the requested type
    // to return and the call throws.
    EXPECT_THROW(facade.AddManager<ProgressView>("First"), std::logic_error);
    // AddManager(name, obj) keeps the old entry.
    facade.AddManager("First", generator);
    EXPECT_EQ(facade.GetManager<RecordingManager>("First"), first);

    // Loading the first scene again: a second GlobalGenerator starts and finds "GameManager".
    engine::GameObject::Create("GlobalGenerator")->AddComponent<hall::GlobalGenerator>(plan);
    m_engine->RunFrame();
    // The empty list shows that the second generator skipped the view as well as the managers and
    // the log line.
    EXPECT_TRUE(g_events.empty());
    int managerHosts = 0;
    m_engine->Scenes().ForEachObject(
        [&](engine::GameObject* o) { managerHosts += o->Name() == "GameManager"; });
    EXPECT_EQ(managerHosts, 1);

    // A destroyed manager reads as absent; RemoveManager destroys it.
    facade.RemoveManager("Second");
    // The lookup is checked after a frame, which gives the destruction time to take effect.
    m_engine->RunFrame();
    EXPECT_EQ(facade.GetManager<SecondManager>("Second"), nullptr);
}

TEST_F(EngineFixture, DestroyedViewReceivesNoMessage) {
    engine::GameObject* object = engine::GameObject::Create("V");
    object->AddComponent<ProgressView>();
    AppFacade::Instance().SendMessageCommand(hall::NotiConst::UPDATE_MESSAGE);
    engine::Destroy(object);
    // The second message is sent after this frame, once the destruction has been carried out, so
    // only the first one leaves an event.
    m_engine->RunFrame();
    AppFacade::Instance().SendMessageCommand(hall::NotiConst::UPDATE_MESSAGE);
    EXPECT_EQ(g_events, (std::vector<std::string>{"view:UpdateMessage"}));
}

TEST_F(EngineFixture, CachedManagerIsLookedUpAgainAfterItsComponentIsGone) {
    engine::GameObject* host = engine::GameObject::Create("GameManager");
    // CachedManager is called on a component, so a separate object supplies a caller that stays
    // alive while the cached manager is destroyed.
    auto* user = engine::GameObject::Create("User")->AddComponent<RecordingManager>();
    auto* a = host->AddComponent<SecondManager>();
    AppFacade::Instance().AddManager("Cached", a);
    EXPECT_EQ(user->CachedManager<SecondManager>("Cached"), a);
    // Only the component is destroyed; the host object stays and takes the replacement later.
    engine::Destroy(a);
    m_engine->RunFrame();
    // The remembered pointer must not be handed out once its component is gone. A fresh lookup
    // finds no living manager either, so the result is null.
    EXPECT_EQ(user->CachedManager<SecondManager>("Cached"), nullptr);
    auto* b = host->AddComponent<SecondManager>();
    // A living entry would be kept, as the start-up test shows, but here the old component is gone
    // and the name can be taken again.
    AppFacade::Instance().AddManager("Cached", b);
    EXPECT_EQ(user->CachedManager<SecondManager>("Cached"), b);
}

} // namespace
