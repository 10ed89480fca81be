/*
 * Exercises the game manager's run-time duties with the update driver switched off: passing queued
 * events to views in a frame, forwarding focus changes, the back key and game calls to the
 * scripts, choosing an address family, and shutting down in order. The fixture puts recorders in
 * place of the script world, so unloading, closing and forwarded calls land in one list whose
 * order can be compared. LuaBehaviour::initialize is the gate they share: while it is false,
 * forwarded calls must leave no trace in that list. Log lines are collected as well, because
 * errors in handlers and scripts end up there.
 */
#include "update/GameManager.h"

#include "ScriptRecorder.h"
#include "UpdateFixture.h"
#include "binding/Error.h"
#include "core/Base.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Application.h"
#include "engine/input/InputSystem.h"
#include "script/timers/ThreadManager.h"

#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using hall::AddressFamily;
using hall::GameManager;

// These cases are about the run-time services; the update driver has its own tests.
hall::UpdateOptions NoUpdate() {
    hall::UpdateOptions options;
    // Keeps the creation of the component from starting an update pass, which would need a server
    // and bring in events of its own.
    options.runOnCreate = false;
    return options;
}

/// Listens to the test's event names; a handler may act on a message through `onMessage`.
class EventView : public hall::View {
public:
    void OnMessage(hall::IMessage& message) override {
        std::string text = message.Name();
        // A string body is added as "E1=a"; an empty or different body leaves the bare name, as
        // with "Boom".
        if (const auto* body = std::any_cast<std::string>(&message.Body()))
            text += "=" + *body;
        // Recorded before the handler runs, so a message whose handler throws still shows up in
        // the list.
        seen.push_back(text);
        if (onMessage)
            onMessage(message);
    }
    std::vector<std::string> seen;
    std::function<void(hall::IMessage&)> onMessage;

protected:
    // Only the names registered here reach this view, so a new event name in a test has to be
    // added to the list.
    void Awake() override { RegisterMessage(this, {"E1", "E2", "E3", "Late", "Boom"}); }
};

/// Script world that records its calls; the script calls that pass the gate land in the same list.
class RecordingScripts : public hall::IGameScripts {
public:
    void UnloadNetwork() override { calls->push_back("Network.Unload"); }
    void CloseRuntime() override { calls->push_back("LuaManager.Close"); }

    // Shared ownership lets the recorder's callback and a test hold the same list, so it can still
    // be read after the manager and its scripts are gone.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

class GameManagerTest : public updatetest::EngineFixture {
protected:
    // The gate stays closed while the components are created and is opened at the end, so calls
    // made during creation do not get into the list and each test starts with an empty one.
    void SetUp() override {
        EngineFixture::SetUp();
        hall::LuaBehaviour::initialize = false;
        m_scripts = std::make_shared<RecordingScripts>();
        m_recorder = std::make_unique<updatetest::ScriptRecorder>(
            m_host, [calls = m_scripts->calls](const std::string& function, const std::string& flags) {
                // The flags are appended as text, which gives entries such as
                // "SetActiovPlay(true)".
                calls->push_back(function + flags);
            });
        m_view = m_engine->CreateGameObject("view")->AddComponent<EventView>();
        m_game = m_host->AddComponent<GameManager>(NoUpdate());
        m_game->SetScripts(m_scripts);
        hall::LuaBehaviour::initialize = true; // as after the bootstrap
        // Log lines may come from other threads, hence the lock here and in Logged.
        m_logId = engine::log::AddCallback([this](std::string_view text, std::string_view, engine::LogType) {
            std::lock_guard lock(m_logMutex);
            m_log.emplace_back(text);
        });
    }
    void TearDown() override {
        // The callback points to this fixture, so it is removed before anything it writes to goes
        // away.
        engine::log::RemoveCallback(m_logId);
        // Platform and gate are global state; without the reset a test that chose Android would
        // change the ones after it.
        engine::Application::ResetToDefaults();
        hall::LuaBehaviour::initialize = false;
        m_recorder.reset();
        EngineFixture::TearDown();
    }
    bool Logged(const std::string& text) {
        std::lock_guard lock(m_logMutex);
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    EventView* m_view = nullptr;
    GameManager* m_game = nullptr;
    std::shared_ptr<RecordingScripts> m_scripts;
    std::unique_ptr<updatetest::ScriptRecorder> m_recorder;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    int m_logId = 0;
};

TEST_F(GameManagerTest, EventsFromAnotherThreadAreSentInTheirOrderInTheNextFrame) {
    std::thread producer([] {
        GameManager::AddEvent("E1", std::string("a"));
        GameManager::AddEvent("E2", std::string("b"));
        GameManager::AddEvent("E3", std::string("c"));
    });
    // After the join all three events are certain to be queued, and the empty list below shows
    // that adding alone sends nothing.
    producer.join();
    EXPECT_TRUE(m_view->seen.empty());
    Frame();
    EXPECT_EQ(m_view->seen, (std::vector<std::string>{"E1=a", "E2=b", "E3=c"}));
    // A second frame sends nothing again: the events were taken out of the queue when they were
    // sent.
    Frame();
    EXPECT_EQ(m_view->seen.size(), 3u);
}

TEST_F(GameManagerTest, AnEventAddedDuringTheDrainGoesOutInTheSameFrame) {
    m_view->onMessage = [](hall::IMessage& message) {
        // The new event is added while E1 is being handled and E2 still waits, so it goes out
        // last, but without needing another frame.
        if (message.Name() == "E1")
            GameManager::AddEvent("Late", std::string("x"));
    };
    GameManager::AddEvent("E1", std::string("a"));
    GameManager::AddEvent("E2", std::string("b"));
    Frame();
    EXPECT_EQ(m_view->seen, (std::vector<std::string>{"E1=a", "E2=b", "Late=x"}));
}

TEST_F(GameManagerTest, AFailingHandlerIsLoggedAndTheNextEventIsSent) {
    m_view->onMessage = [](hall::IMessage& message) {
        if (message.Name() == "Boom")
            throw std::runtime_error("handler broke");
    };
    GameManager::AddEvent("Boom", {});
    GameManager::AddEvent("E1", std::string("after"));
    Frame();
    EXPECT_EQ(m_view->seen, (std::vector<std::string>{"Boom", "E1=after"}));
    EXPECT_TRUE(Logged("handler broke"));
}

// Calls made while the gate is closed are dropped, not saved up: after it opens, the list holds
// the six later calls and nothing from before.
TEST_F(GameManagerTest, FocusChangesAndForwardingCallsReachTheScriptsOnlyThroughTheGate) {
    hall::LuaBehaviour::initialize = false;
    m_engine->SendApplicationFocus(false);
    m_game->GameQuit();
    EXPECT_TRUE(m_scripts->calls->empty());

    hall::LuaBehaviour::initialize = true;
    m_engine->SendApplicationFocus(false);
    m_engine->SendApplicationFocus(true);
    m_game->GameQuit();
    m_game->SetActiovPlay(true);
    m_game->SetSignPlay(false);
    m_game->GameScenIntEnd();
    EXPECT_EQ(*m_scripts->calls,
              (std::vector<std::string>{"OnStopGame", "OnBackGame", "GameQuit", "SetActiovPlay(true)",
                                        "SetSignPlay(false)", "GameScenIntEnd"}));
}

TEST_F(GameManagerTest, AScriptErrorInAForwardingCallIsLoggedAndTheCallerGoesOn) {
    // Makes the recorder fail for this one function name. The error must be logged inside the
    // forwarding call, so that the next call is reached and recorded.
    m_recorder->failing = "GameQuit";
    m_game->GameQuit();
    m_game->GameScenIntEnd();
    EXPECT_TRUE(Logged("attempt to call a nil value"));
    EXPECT_EQ(m_scripts->calls->back(), "GameScenIntEnd");
}

TEST_F(GameManagerTest, TheBackKeyCallsQuitOnAndroidOnceTheScriptsRun) {
    engine::InputSystem input(*m_engine);
    hall::LuaBehaviour::initialize = false;
    Frame(); // Start (GameManager.Start through the closed gate)
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    input.KeyDown(engine::KeyCode::Escape);
    Frame();
    EXPECT_TRUE(m_scripts->calls->empty()) << "the gate is closed before the scripts start";

    hall::LuaBehaviour::initialize = true;
    // The key has to be released and a frame has to pass before the next KeyDown counts as a new
    // press; the key was still down from the part with the closed gate.
    input.KeyUp(engine::KeyCode::Escape);
    Frame();
    input.KeyDown(engine::KeyCode::Escape);
    Frame();
    Frame(); // held, not pressed again
    EXPECT_EQ(*m_scripts->calls, std::vector<std::string>{"Quit"});

    // The same press on another platform must add nothing, so the list stays at its single "Quit".
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    input.KeyUp(engine::KeyCode::Escape);
    Frame();
    input.KeyDown(engine::KeyCode::Escape);
    Frame();
    EXPECT_EQ(m_scripts->calls->size(), 1u);
}

/// A platform whose IPv6 answer is fixed by the test.
class AnsweringGameManager : public GameManager {
public:
    using GameManager::GameManager;
    std::string answer;
    bool fail = false;

protected:
    // Takes the place of the platform's lookup, either with the text set by the test or with an
    // exception for a resolver that fails.
    std::string AskIPv6(const std::string&, const std::string&) const override {
        if (fail)
            throw std::runtime_error("resolver down");
        return answer;
    }
};

TEST_F(GameManagerTest, GetIPTypeAnswersIPv4UnlessTheAnswerNamesAnIPv6Host) {
    EXPECT_EQ(GameManager::GetIPv6("10.0.0.1", "80"), "10.0.0.1&&ipv4");
    std::string ip;
    // Starts with the IPv6 value, so the 2 expected below can only come from the call having
    // written it.
    AddressFamily family = AddressFamily::InterNetworkV6;
    m_game->getIPType("game.example", "9000", ip, family);
    EXPECT_EQ(ip, "game.example");
    EXPECT_EQ(static_cast<int>(family), 2);

    auto* custom = m_engine->CreateGameObject("other")->AddComponent<AnsweringGameManager>(NoUpdate());
    struct Case {
        std::string answer;
        bool fail;
        std::string ip;
        int family;
    };
    // The answer is split at "&&" and the second part must be "ipv6"; further parts are ignored.
    // Everything else, including an empty answer, a lone "ipv6" and an exception, falls back to
    // the given address and family 2.
    const Case cases[] = {
        {"64:ff9b::a00:1&&ipv6", false, "64:ff9b::a00:1", 23},
        {"64:ff9b::a00:1&&ipv6&&extra", false, "64:ff9b::a00:1", 23},
        {"host&&ipv4", false, "10.0.0.1", 2},
        {"", false, "10.0.0.1", 2},
        {"ipv6", false, "10.0.0.1", 2},
        {"x", true, "10.0.0.1", 2},
    };
    for (const Case& c : cases) {
        custom->answer = c.answer;
        custom->fail = c.fail;
        // The same two variables are used for each case, so the first IPv4 row also shows that the
        // values of the IPv6 row before it are overwritten.
        custom->getIPType("10.0.0.1", "80", ip, family);
        EXPECT_EQ(ip, c.ip) << c.answer;
        EXPECT_EQ(static_cast<int>(family), c.family) << c.answer;
    }
    EXPECT_TRUE(Logged("GetIPv6 error:resolver down"));
}

TEST_F(GameManagerTest, DestructionUnloadsTheNetworkThenCallsOnDestroyThenClosesTheRuntime) {
    EXPECT_EQ(GameManager::instance(), m_game);
    // Holds on to the list itself, so that it can be read after the destruction.
    auto calls = m_scripts->calls;
    engine::Destroy(m_game);
    Frame();
    // OnDestroy is a script function, so it has to run before the runtime is closed.
    EXPECT_EQ(*calls, (std::vector<std::string>{"Network.Unload", "OnDestroy", "LuaManager.Close"}));
    EXPECT_TRUE(Logged("~GameManager was destroyed"));
    EXPECT_EQ(GameManager::instance(), nullptr);
}

TEST_F(GameManagerTest, CreationConnectsTheDownloadHandlerToTheWorker) {
    // This worker is added after the fixture's manager was created, so it has no handler yet. The
    // second manager finds it during its own creation and connects it.
    auto* worker = hall::AppFacade::Instance().AddManager<hall::ThreadManager>(hall::ManagerName::Thread);
    EXPECT_FALSE(worker->HasDownloadHandler());
    m_engine->CreateGameObject("second")->AddComponent<GameManager>(NoUpdate());
    EXPECT_TRUE(worker->HasDownloadHandler());
}

} // namespace
