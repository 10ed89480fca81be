// The observer hub of the games: the kind-to-operation table, registration through BaseServer, the
// direct calls of the running game, the script-bound observer and the two framework requests on the
// wire.

#include "binding/Binding.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "gameframework/BaseServer.h"
#include "gameframework/GameFrameworkScript.h"
#include "gameframework/LuaGameObserver.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/ServerNetShared.h"
#include "hallserve/GameServer.h"
#include "protocol/CMD_Game.h"
#include "protocol/GameDataManage.h"
#include "script/enginetypes/EngineTypes.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"

#include <any>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hall {
namespace {

using namespace std::chrono_literals;

/// Records every operation by name, with the event data it carried.
class RecordingGame : public BaseFramework {
public:
    // Note appends to calls and data together, so data[i] belongs to calls[i]. An operation
    // without event data stores an empty any, which keeps the indexes in step.
    std::vector<std::string> calls;
    std::vector<std::any> data;
    // The answer OnChangTable gives. It starts as false, the opposite of the BaseFramework
    // default, so a test can tell the override from the inherited answer.
    bool tableAnswer = false;

    void OnHandleGameInfo(const std::any& e) override { Note("OnHandleGameInfo", e); }
    void OnHandleScenInfo(const std::any& e) override { Note("OnHandleScenInfo", e); }
    void OnHandleFrameInfo(const std::any& e) override { Note("OnHandleFrameInfo", e); }
    void OnHandleSystemInfo(const std::any& e) override { Note("OnHandleSystemInfo", e); }
    void OnHandleUserInfo(const std::any& e) override { Note("OnHandleUserInfo", e); }
    void OnGameLogonSuccess() override { Note("OnGameLogonSuccess"); }
    void OnGameLogonError() override { Note("OnGameLogonError"); }
    void OnGameLogonOver() override { Note("OnGameLogonOver"); }
    void OnGameQuit() override { Note("OnGameQuit"); }
    void OnSitFailed() override { Note("OnSitFailed"); }
    void OnSitSuccess() override { Note("OnSitSuccess"); }
    void OnUserStatus(const std::any& e) override { Note("OnUserStatus", e); }
    void OnUserLeave(const std::any& e) override { Note("OnUserLeave", e); }
    void OnUserEnter(const std::any& e) override { Note("OnUserEnter", e); }
    void OnUserScore(const std::any& e) override { Note("OnUserScore", e); }
    // Puts both values into the recorded name. std::to_string prints six decimals, so 0.5 and 0.8
    // become "OnSetAudio 0.500000 0.800000", and expectations must be spelled that way.
    void OnSetAudio(float s, float m) override {
        Note("OnSetAudio " + std::to_string(s) + " " + std::to_string(m));
    }
    bool OnChangTable() override {
        Note("OnChangTable");
        return tableAnswer;
    }

private:
    // Operations that carry no event data leave out the second argument, and the empty any stored
    // for them is what has_value() later reports as false.
    void Note(std::string name, std::any e = {}) {
        calls.push_back(std::move(name));
        data.push_back(std::move(e));
    }
};

/// An engine object that is no game observer at all.
class NotAnObserver : public engine::Component {};
/// An observer that does not implement the game interface.
class ObserverOnly : public engine::Component, public IObesever {};

// Gives each test a fresh engine on a manual clock and one game object to hold the observers. The
// hub and the BaseServer slot are process-wide and outlive a test, so both are emptied before and
// after each one; otherwise an observer from one test would be visible in the next.
class GameObserversTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<engine::Engine>(std::make_unique<engine::ManualClock>(0.0));
        m_object = m_engine->CreateGameObject("Game");
        // UnRegister clears the hub whatever it is given, so nullptr is enough to empty it.
        SubjectBase::instance().UnRegister(nullptr);
        // The slot behind BaseServer::_object() is separate from the hub and survives UnRegister,
        // so it needs its own reset.
        BaseServerObjectSlot().Reset();
    }
    void TearDown() override {
        SubjectBase::instance().UnRegister(nullptr);
        BaseServerObjectSlot().Reset();
        // The engine goes last, once neither the hub nor the slot refers to one of its components.
        m_engine.reset();
    }

    // Declared before m_engine and therefore destroyed after it, so the capture is still in place
    // if the engine is only torn down with the fixture.
    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Engine> m_engine;
    // A plain pointer to an object of m_engine; it must not be used once the engine has been
    // reset.
    engine::GameObject* m_object = nullptr;
};

// Sends the same payload once for each listed kind and checks which operation runs and whether the
// payload arrives with it. LoginInfo, OnGameQuit and OnSetAudio call nothing through this form of
// Notice, and neither do the numbers 99 and -1, so an unknown kind is ignored rather than reported
// as an error.
TEST_F(GameObserversTest, EachKindReachesItsOperation) {
    auto* game = m_object->AddComponent<RecordingGame>();
    BaseServer server(game);
    struct Case {
        InfoType kind;
        const char* operation; // nullptr: nothing is called
        // Not looked at when operation is nullptr, because the loop moves on before reading it.
        bool carriesData;
    };
    const Case cases[] = {
        {InfoType::LoginInfo, nullptr, false},
        {InfoType::UserInfo, "OnHandleUserInfo", true},
        {InfoType::SystemInfo, "OnHandleSystemInfo", true},
        {InfoType::ScenInfo, "OnHandleScenInfo", true},
        {InfoType::GameInfo, "OnHandleGameInfo", true},
        {InfoType::FrameInfo, "OnHandleFrameInfo", true},
        {InfoType::GameLogonSuccess, "OnGameLogonSuccess", false},
        {InfoType::GameLogonError, "OnGameLogonError", false},
        {InfoType::GameLogonOver, "OnGameLogonOver", false},
        {InfoType::OnGameQuit, nullptr, false},
        {InfoType::OnUserEnter, "OnUserEnter", true},
        {InfoType::OnUserLeave, "OnUserLeave", true},
        {InfoType::OnUserStatus, "OnUserStatus", true},
        {InfoType::OnSitFailed, "OnSitFailed", false},
        {InfoType::OnSitSuccess, "OnSitSuccess", false},
        {InfoType::OnUserScore, "OnUserScore", true},
        {InfoType::OnSetAudio, nullptr, false},
        {static_cast<InfoType>(99), nullptr, false},
        {static_cast<InfoType>(-1), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Both lists are emptied for each case, so the comparison below sees the calls of this
        // kind alone and data[0] is the matching entry.
        game->calls.clear();
        game->data.clear();
        SubjectBase::instance().Notice(std::any(std::string("payload")), c.kind);
        if (!c.operation) {
            EXPECT_TRUE(game->calls.empty());
            continue;
        }
        // An assertion that ends the test, because the next lines read data[0], which does not
        // exist if no call was made. Comparing the whole list also catches a second, unwanted
        // call.
        ASSERT_EQ(game->calls, std::vector<std::string>{c.operation});
        EXPECT_EQ(game->data[0].has_value(), c.carriesData);
        if (c.carriesData) {
            EXPECT_EQ(std::any_cast<std::string>(game->data[0]), "payload");
        }
    }
}

// The form of Notice that takes three numbers reacts to OnSetAudio alone: the UserInfo call leaves
// no entry. Of 0.5, 0.8 and 1.0 just the first two reach the game, so the third number has no
// visible effect here.
TEST_F(GameObserversTest, AudioFormCallsOnlyOnSetAudio) {
    auto* game = m_object->AddComponent<RecordingGame>();
    BaseServer server(game);
    SubjectBase::instance().Notice(InfoType::OnSetAudio, 0.5f, 0.8f, 1.0f);
    SubjectBase::instance().Notice(InfoType::UserInfo, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(game->calls, std::vector<std::string>{"OnSetAudio 0.500000 0.800000"});
}

// With nobody registered, both forms of Notice return quietly, while CurrentGameMethod throws
// because it has no object to hand back. Callers of the direct form therefore need an observer
// first.
TEST_F(GameObserversTest, NoObserverDoesNothing) {
    EXPECT_FALSE(SubjectBase::instance().CheckGameObj());
    SubjectBase::instance().Notice(std::any(), InfoType::OnSitSuccess);
    SubjectBase::instance().Notice(InfoType::OnSetAudio, 1, 1, 0);
    EXPECT_THROW(CurrentGameMethod(), GameObserverError);
}

// Neither the hub nor the slot keeps a destroyed component visible: both must read as empty
// afterwards, although nobody called UnRegister.
TEST_F(GameObserversTest, DestroyedObserverReadsAsNone) {
    auto* game = m_object->AddComponent<RecordingGame>();
    BaseServer server(game);
    EXPECT_TRUE(SubjectBase::instance().CheckGameObj());
    m_engine->Destroy(game);
    // Destruction is given one frame to be carried out before the checks.
    m_engine->RunFrame();
    EXPECT_FALSE(SubjectBase::instance().CheckGameObj());
    EXPECT_EQ(BaseServer::_object(), nullptr);
    SubjectBase::instance().Notice(std::any(), InfoType::OnSitSuccess); // no call into freed memory
    EXPECT_THROW(CurrentGameMethod("NetworkManager.GameQuit"), GameObserverError);
}

// The argument of UnRegister does not select anything: other was never registered, yet passing it
// drops game. Code that wants to remove just its own observer cannot rely on the argument for
// that.
TEST_F(GameObserversTest, UnRegisterClearsWhateverItIsGiven) {
    auto* game = m_object->AddComponent<RecordingGame>();
    auto* other = m_object->AddComponent<RecordingGame>();
    BaseServer server(game);
    SubjectBase::instance().UnRegister(other);
    EXPECT_FALSE(SubjectBase::instance().CheckGameObj());
    // BaseServer._object keeps the last one constructed.
    EXPECT_EQ(BaseServer::_object(), game);
    // Constructing another server registers its observer again, so the hub goes from empty to
    // other.
    BaseServer second(other);
    EXPECT_EQ(SubjectBase::instance().obsever(), other);
    second.UnRegister();
    EXPECT_FALSE(SubjectBase::instance().CheckGameObj());
}

// The constructor checks its argument before it stores anything. A component without the observer
// interface and a null pointer both throw, and the hub and _object still point to game afterwards,
// so a failed construction does not disturb the running game.
TEST_F(GameObserversTest, ConstructorRefusesANonObserverBeforeStoringIt) {
    auto* game = m_object->AddComponent<RecordingGame>();
    BaseServer first(game);
    auto* stranger = m_object->AddComponent<NotAnObserver>();
    // Braces are needed here: BaseServer(stranger) as a statement would declare a variable named
    // stranger instead of constructing a server from it.
    EXPECT_THROW(BaseServer{stranger}, GameObserverError);
    EXPECT_THROW(BaseServer{nullptr}, GameObserverError);
    EXPECT_EQ(SubjectBase::instance().obsever(), game);
    EXPECT_EQ(BaseServer::_object(), game);
    EXPECT_EQ(first.idx, 2);
}

// Being an IObesever is enough for the constructor but not for the calls. Both forms of Notice and
// CurrentGameMethod need the game interface and throw without it, unlike the case with no
// observer, where Notice does nothing.
TEST_F(GameObserversTest, ObserverWithoutGameMethodsFailsNoticeAndDirectCalls) {
    auto* observer = m_object->AddComponent<ObserverOnly>();
    BaseServer server(observer);
    EXPECT_THROW(SubjectBase::instance().Notice(std::any(), InfoType::OnSitSuccess), GameObserverError);
    EXPECT_THROW(SubjectBase::instance().Notice(InfoType::OnSetAudio, 1, 1, 0), GameObserverError);
    EXPECT_THROW(CurrentGameMethod(), GameObserverError);
}

// CurrentGameMethod goes by _object rather than by the hub, so direct calls still reach the game
// after UnRegister has cut off the events. This is also how OnGameQuit gets called, since the
// event kind of that name calls nothing.
TEST_F(GameObserversTest, DirectCallsReachTheLastConstructedObserver) {
    auto* game = m_object->AddComponent<RecordingGame>();
    BaseServer server(game);
    SubjectBase::instance().UnRegister(game); // the hub forgets it, _object does not
    game->tableAnswer = false;
    EXPECT_FALSE(CurrentGameMethod().OnChangTable());
    CurrentGameMethod().OnGameQuit();
    EXPECT_EQ(game->calls, (std::vector<std::string>{"OnChangTable", "OnGameQuit"}));
}

// Uses BaseFramework as it is, which shows what a game inherits for the operations it does not
// override: a yes from those that return an answer, and no effect from the handler called here.
TEST(BaseFrameworkDefaults, AnswerTrueAndDoNothing) {
    BaseFramework framework;
    EXPECT_TRUE(framework.OnChangTable());
    EXPECT_TRUE(framework.OnSendActiv());
    EXPECT_NO_THROW(framework.OnHandleGameInfo(std::any(1)));
}

// The digest is written as hexadecimal digits in upper case, so comparing it with a lower-case
// digest needs a conversion first.
TEST(BaseServerMd5, UpperCaseDigest) {
    EXPECT_EQ(BaseServer::GetMd5String("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(BaseServer::GetMd5String(""), "");
}

// These values are shared by the whole process, so the expectations hold as long as every test
// that changes one puts it back, as GameDataManageFromScripts does. UserPWD and HeradUrl start
// unset, which is a different state from holding an empty text.
TEST(GameDataManageValues, InitialValues) {
    EXPECT_EQ(GameDataManage::MessgeTime, 10);
    EXPECT_EQ(GameDataManage::UserID, 0);
    EXPECT_FALSE(GameDataManage::UserPWD.has_value());
    EXPECT_FALSE(GameDataManage::HeradUrl.has_value());
    EXPECT_EQ(GameDataManage::Address, "");
    EXPECT_TRUE(GameDataManage::IsNewHand);
    EXPECT_TRUE(GameDataManage::IsPlayAnima);
    EXPECT_FALSE(GameDataManage::gameIsOnline);
}

// --- scripts ---

class ScriptObserverTest : public testsupport::ScriptRunner<GameObserversTest> {
protected:
    // The base SetUp must run first because it creates m_object, which is then handed to the new
    // Lua state as the global game that the scripts attach their observers to.
    void SetUp() override {
        GameObserversTest::SetUp();
        m_lua = std::make_unique<binding::State>();
        OpenEngineTypes(*m_lua);
        OpenGameFramework(*m_lua);
        binding::Value::Object(m_object).Push(m_lua->L(), *m_lua);
        // Takes the pushed object off the stack again, so each test starts with an even Lua stack.
        lua_setglobal(m_lua->L(), "game");
    }
    void TearDown() override {
        m_engine.reset(); // observers go before the runtime they call
        m_lua.reset();
        // The base resets m_engine a second time; on an empty pointer that does nothing.
        GameObserversTest::TearDown();
    }

    binding::State& ScriptState() override { return *m_lua; }

    // As a member of the derived class it would be destroyed before m_engine in the base, the
    // wrong way round for observers that call into Lua. That is why TearDown resets both by hand.
    std::unique_ptr<binding::State> m_lua;
};

// A plain Lua table plays the game: the observer looks up each operation by name in it and passes
// the table as self. Events through the hub and direct calls both end up there, and names the
// table lacks fall back to the default behaviour.
TEST_F(ScriptObserverTest, ScriptTableReceivesTheOperations) {
    // seen has to be global because a later Run reads it from a separate chunk, while Game can
    // stay local since it is reached through the observer.
    Run(R"(
        seen = {}
        local Game = {}
        function Game:OnSitSuccess() seen[#seen + 1] = "sit" end
        function Game:OnSetAudio(s, m) seen[#seen + 1] = string.format("audio %.1f %.1f", s, m) end
        function Game:OnUserEnter(data) seen[#seen + 1] = "enter " .. tostring(data) end
        function Game:OnChangTable() return false end
        function Game:JiHeBtnOnClick() assert(self == Game); seen[#seen + 1] = "button" end
        observer = GameFramework.LuaGameObserver.Add(game, Game)
        server = GameFramework.BaseServer.New(observer)
    )");
    EXPECT_TRUE(SubjectBase::instance().CheckGameObj());
    SubjectBase::instance().Notice(std::any(), InfoType::OnSitSuccess);
    SubjectBase::instance().Notice(InfoType::OnSetAudio, 0.5f, 0.8f, 0.0f);
    SubjectBase::instance().Notice(std::any(std::string("Ann")), InfoType::OnUserEnter);
    SubjectBase::instance().Notice(std::any(), InfoType::OnSitFailed); // no such function: skipped
    CurrentGameMethod().JiHeBtnOnClick();
    EXPECT_FALSE(CurrentGameMethod().OnChangTable());
    EXPECT_TRUE(CurrentGameMethod().OnSendActiv()); // absent: the default answer
    // Four entries in call order: OnSitFailed and OnSendActiv have no function in the table, and
    // OnChangTable answers without adding an entry.
    EXPECT_EQ(Run("return table.concat(seen, ',')").at(0).AsString(), "sit,audio 0.5 0.8,enter Ann,button");
}

// An error raised in a script function stops at the observer: it is logged and does not reach the
// C++ caller. OnChangTable then gives the default answer, true, just as if the table had no such
// function.
TEST_F(ScriptObserverTest, ScriptErrorIsLoggedAndTheHostGoesOn) {
    Run(R"(
        local Game = {}
        function Game:OnSitSuccess() error("boom") end
        function Game:OnChangTable() error("no table") end
        GameFramework.BaseServer.New(GameFramework.LuaGameObserver.Add(game, Game))
    )");
    EXPECT_NO_THROW(SubjectBase::instance().Notice(std::any(), InfoType::OnSitSuccess));
    EXPECT_TRUE(m_log.Contains("boom", engine::LogType::Error));
    EXPECT_TRUE(CurrentGameMethod().OnChangTable());
    // Failed calls must leave nothing behind on the Lua stack, or repeated script errors would
    // make it grow.
    EXPECT_EQ(lua_gettop(m_lua->L()), 0);
}

// Drives the same hub from the Lua side, including its error messages.
TEST_F(ScriptObserverTest, ScriptSideHubAndErrors) {
    // The table given to Notice travels through the hub as event data and comes out as a table
    // with its fields intact, so got becomes "slot".
    Run(R"(
        got = nil
        local Game = {}
        function Game:OnHandleGameInfo(data) got = data.kind end
        GameFramework.BaseServer.New(GameFramework.LuaGameObserver.Add(game, Game))
        GameFramework.SubjectBase.instance:Notice({ kind = "slot" }, GameFramework.InfoType.GameInfo)
    )");
    EXPECT_EQ(Run("return got").at(0).AsString(), "slot");
    // Scripts read CheckGameObj as a property, without call brackets, whereas C++ calls it as a
    // method.
    EXPECT_TRUE(Run("return GameFramework.SubjectBase.instance.CheckGameObj").at(0).AsBool());
    // The global game is the game object itself, not an observer component attached to it, so the
    // constructor refuses it.
    EXPECT_NE(ErrorOf("GameFramework.BaseServer.New(game)").find("not a game observer"), std::string::npos);
    EXPECT_EQ(Run("return GameFramework.BaseServer.GetMd5String('abc')").at(0).AsString(),
              "900150983CD24FB0D6963F7D28E17F72");
    Run("GameFramework.SubjectBase.instance:UnRegister(nil)");
    EXPECT_FALSE(SubjectBase::instance().CheckGameObj());
}

// Scripts and C++ work on the same values: what a script assigns is read back here directly. An
// optional that is unset reads as nil in Lua.
TEST_F(ScriptObserverTest, GameDataManageFromScripts) {
    EXPECT_EQ(Run("return GameFramework.GameDataManage.MessgeTime").at(0).AsNumber(), 10);
    EXPECT_TRUE(Run("return GameFramework.GameDataManage.UserPWD").at(0).IsNil());
    Run("GameFramework.GameDataManage.Address = 'hall'; GameFramework.GameDataManage.gameIsOnline = true");
    EXPECT_EQ(GameDataManage::Address, "hall");
    EXPECT_TRUE(GameDataManage::gameIsOnline);
    // Puts both values back, since InitialValues expects them untouched when it runs later in the
    // same process.
    GameDataManage::Address.clear();
    GameDataManage::gameIsOnline = false;
    EXPECT_FALSE(Run("return GameFramework.GameDataManage.New() == nil").at(0).AsBool());
}

// --- the framework requests on the wire ---

TEST(BaseServerRequests, SitAutoAndClitReadyBytes) {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    GameServer::Options options;
    // Server and client are given the same cipher profile, as both ends have to agree on it to
    // read each other's messages.
    options.profile = profile;
    options.log = [](const std::string&) {};
    GameServer server(std::move(options));
    server.Start();
    const auto net = ServerNetShared::Process();
    net->SetCipherProfile(profile);
    // The port is asked for after Start, once the server is running.
    net->SetServerIp("127.0.0.1", server.Port(), 2);

    BaseServer& base = BaseServer::instance();
    ASSERT_TRUE(base.SitAuto());
    ASSERT_TRUE(base.ClitReady());
    // A true answer from the requests does not mean the server has read them yet, so the test
    // waits up to five seconds. Stopping here on failure also protects the reads of messages[0]
    // and messages[1].
    ASSERT_TRUE(server.WaitForMessages(2, 5s));
    const std::vector<GameMessage> messages = server.Messages();
    EXPECT_EQ(messages[0].mainCmd, CMD_Game::MDM_GR_USER);
    EXPECT_EQ(messages[0].subCmd, CMD_Game::SUB_GR_USER_SIT_AUTO);
    EXPECT_TRUE(messages[0].body.empty());
    EXPECT_EQ(messages[1].mainCmd, CMD_Game::MDM_GF_FRAME);
    EXPECT_EQ(messages[1].subCmd, CMD_Game::SUB_GF_INFO);
    // ClitReady sends a single zero byte, the same bytes that CMD_GF_Info{0} converts to, while
    // SitAuto sends no body.
    EXPECT_EQ(messages[1].body, std::vector<std::uint8_t>{0});
    // The client side is shared by the process, so its connections are closed and its loops given
    // time to end before the server stops; otherwise they could run on into other tests.
    net->DisconnectAll();
    EXPECT_TRUE(net->WaitForLoops(5s));
    server.Stop();
}

} // namespace
} // namespace hall
