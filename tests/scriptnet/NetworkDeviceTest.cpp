// NetworkManager's device calls and its forwarders to the running game.

#include "NetworkWebFixture.h"
#include "core/AudioQuality.h"
#include "engine/assets/Texture2D.h"
#include "protocol/GameObservers.h"

namespace scriptnettest {
namespace {

// The script callback is the sign that an image was found. With no file in place it must stay
// silent and an error goes to the log instead.
TEST_F(NetworkWebTest, PhotoAndCameraShowTheirPlaceholderImages) {
    Run("net:CallPhoto(function(sprite, texture) record('photo', texture.width) end)");
    EXPECT_TRUE(Seen().empty());
    EXPECT_TRUE(m_log.Contains("文件不存在", engine::LogType::Error));

    // The two sizes differ, so the recorded width tells which file was used: 6 comes from
    // woman.png for the photo, 3 from man.png for the camera.
    WriteData("headimage/woman.png", PngBytes(6, 4));
    WriteData("headimage/man.png", PngBytes(3, 3));
    // Reading the height through the sprite shows that it carries the loaded texture too, which
    // gives "photo,6,4".
    Run("net:CallPhoto(function(sprite, texture) record('photo', texture.width, sprite.texture.height) end)");
    Run("net:CallCamera(function(sprite, texture) record('camera', texture.width) end)");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"photo,6,4", "camera,3"}));
}

// A script's callback runs when the device answer reads as true or false, and stays silent
// otherwise.
TEST_F(NetworkWebTest, EmulatorCheckParsesTheDeviceAnswer) {
    struct Case {
        std::optional<std::string> answer;
        const char* seen; ///< nullptr: no callback
    };
    // Letter case and surrounding blanks do not matter, so " True " counts as true. Other text and
    // a missing answer both leave the callback uncalled.
    const Case cases[] = {
        {"true", "true"}, {"FALSE", "false"}, {" True ", "true"}, {"yes", nullptr}, {std::nullopt, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(no answer)"));
        // The script's table lives as long as the runtime, so without this a record from the case
        // before would satisfy the next one.
        Run("seen = {}");
        m_device->emulatorAnswer = c.answer;
        // The flag goes through tostring because record() joins its arguments with table.concat,
        // which raises an error on a boolean.
        Run("net:CheckEmulator(function(isEmulator) record(tostring(isEmulator)) end)");
        if (c.seen)
            EXPECT_EQ(Seen(), (std::vector<std::string>{c.seen}));
        else
            EXPECT_TRUE(Seen().empty());
    }
    // The host form: the script callback (still set) first, then the host's.
    Run("seen = {}");
    m_device->emulatorAnswer = "true";
    // Starts empty, so a host callback that did not run cannot pass for an answer of false.
    std::optional<bool> host;
    // One record is already present when the host callback runs, which proves the order: script
    // first, then host.
    m_net->CheckEmulator([&](bool result) {
        EXPECT_EQ(Seen().size(), 1u);
        host = result;
    });
    EXPECT_EQ(host, std::optional<bool>(true));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"true"}));
    EXPECT_NE(ErrorOf("net:OnCheckEmulatorCallBack('maybe')").find("not true or false"), std::string::npos);
}

// Checks which calls arrive at the device, in order, and that their arguments stay out of the log.
TEST_F(NetworkWebTest, DeviceCallsGoToTheDeviceBackEnd) {
    // The word "secret" in this address and in the receipt below is a marker that the log is
    // searched for afterwards.
    Run("net:Android_LoadUrl('https://example.invalid/page?session=secret')");
    Run("net:Android_LoadHtmlData('<p>hi</p>'); net:AppInitIAPManager()");
    Run("net:ServerBuyOk('receipt-secret', 3); net:openOtherApps('app'); net:RquestInfo()");
    // These two are called without an error but leave no entry in the device's list, which
    // therefore ends at RquestInfo.
    Run("net:GameGC(); net:OnAvaterCallBack('x')");
    EXPECT_EQ(m_device->calls, (std::vector<std::string>{"LoadUrl", "LoadHtmlData", "InitPurchases",
                                                         "ServerBuyOk", "openOtherApps", "RquestInfo"}));
    EXPECT_EQ(m_log.Count("secret"), 0u);
    EXPECT_TRUE(m_log.Contains("ServerBuyOk", engine::LogType::Log));

    const std::string id = Text("net:GetIphoneADID()");
    EXPECT_EQ(id.size(), 32u);
    // Closing the preferences between the two reads shows that the id does not depend on the store
    // staying open.
    engine::PlayerPrefs::Close();
    EXPECT_EQ(Text("net:GetIphoneADID()"), id); // generated once and kept

    // Joined with "or", the expression is false just when both properties are false. They follow
    // the device's present state, so changing it here takes effect on the next read.
    m_device->reachability = hall::NetworkReachability::NotReachable;
    EXPECT_FALSE(Truthy("LuaFramework.Util.NetAvailable or LuaFramework.Util.IsWifi"));
    m_device->reachability = hall::NetworkReachability::ViaCarrierDataNetwork;
    EXPECT_TRUE(Truthy("LuaFramework.Util.NetAvailable and not LuaFramework.Util.IsWifi"));
}

// Being a Manager lets it be registered under the sound manager's name; being an IAudioQuality
// lets it receive the level.
class FakeAudio : public hall::Manager, public hall::IAudioQuality {
public:
    void SetGameQuality(int level) override { quality = level; }
    // No level used here is -1, so this value means that no call arrived.
    int quality = -1;
};

TEST_F(NetworkWebTest, SmallMembers) {
    // Empty text gives empty text back, not the digest of zero bytes. The next line expects the
    // usual lower-case MD5 digest of "abc".
    EXPECT_EQ(Text("net:GetMd5String('')"), "");
    EXPECT_EQ(Text("net:GetMd5String('abc')"), "900150983cd24fb0d6963f7d28e17f72");

    Run("net:CallIOSPay('gem', '1')"); // nothing registered: nothing called
    // The callback gets a fixed text, not the arguments 'gem' and '1'. The single record also
    // shows that the earlier call was not kept for later delivery.
    Run("net:RegCallIOSNotify(function(text) record(text) end); net:CallIOSPay('gem', '1')");
    EXPECT_EQ(Seen(), (std::vector<std::string>{hall::NetworkManager::kIOSPayTestText}));

    auto* audio = m_host->AddComponent<FakeAudio>();
    hall::AppFacade::Instance().AddManager(hall::ManagerName::Sound, audio);
    // One call must reach two places: the engine's quality level and the registered sound manager.
    Run("net:SetGameQuality(2)");
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(audio->quality, 2);
    // TearDown takes out the Network and Lua managers but not this one, so it has to leave the
    // facade before the engine goes, and the component with it.
    hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Sound);

    // This merely sets a quit request, so the test goes on running; TearDown clears the request
    // for the next test.
    Run("net:killProcess()");
    EXPECT_TRUE(engine::Application::IsQuitRequested());
}

// A game that notes the calls the forwarders should make. It is a component so that it can sit on
// a game object, and an IGameMethod so that it is recognised as a game.
class FakeGame : public engine::Component, public hall::IGameMethod {
public:
    void OnHandleGameInfo(const std::any&) override {}
    void OnHandleScenInfo(const std::any&) override {}
    void OnHandleFrameInfo(const std::any&) override {}
    void OnHandleSystemInfo(const std::any&) override {}
    void OnHandleUserInfo(const std::any&) override {}
    void OnGameLogonError() override {}
    void OnGameLogonSuccess() override {}
    void OnGameLogonOver() override {}
    void OnSitFailed() override {}
    void OnSitSuccess() override {}
    void OnUserStatus(const std::any&) override {}
    void OnUserLeave(const std::any&) override {}
    void OnUserEnter(const std::any&) override {}
    void OnUserScore(const std::any&) override {}
    void OnGameQuit() override { calls.push_back("OnGameQuit"); }
    void PlyerOver() override {}
    void OnSetAudio(float, float) override {}
    // Notes the call before answering, so a refusal shows up in the list as well.
    bool OnChangTable() override {
        calls.push_back("OnChangTable");
        return changTable;
    }
    bool OnSendActiv() override {
        calls.push_back("OnSendActiv");
        return true;
    }
    void JiHeBtnOnClick() override { calls.push_back("JiHeBtnOnClick"); }

    std::vector<std::string> calls;
    // The answer to OnChangTable, switched by the test to see that it travels back to the script.
    bool changTable = false;
};

TEST_F(NetworkWebTest, ForwardersReachTheRunningGame) {
    // The slot is shared state, so it is emptied first to make sure that no game is present. A
    // forwarder then raises a script error.
    hall::BaseServerObjectSlot().Reset();
    EXPECT_NE(ErrorOf("net:GameQuit()").find("no game observer"), std::string::npos);

    auto* game = m_engine->CreateGameObject("Game")->AddComponent<FakeGame>();
    // The slot holds a plain engine object, so whether it is a game is found out when a forwarder
    // is called.
    hall::BaseServerObjectSlot() = engine::Handle<engine::Object>(game);
    Run("net:GameQuit(); net:JiHeBtnOnClick()");
    EXPECT_FALSE(Truthy("net:OnChangTable()"));
    // IsChangTable asks the game through OnChangTable too. Two questions here and two after the
    // switch make the four entries expected below.
    EXPECT_FALSE(Truthy("net:IsChangTable()"));
    game->changTable = true;
    // Lua's "and" evaluates the second call just when the first gave true, so two new entries
    // prove that both answered true.
    EXPECT_TRUE(Truthy("net:OnChangTable() and net:IsChangTable()"));
    EXPECT_TRUE(Truthy("net:IsSendActiv()"));
    EXPECT_EQ(game->calls,
              (std::vector<std::string>{"OnGameQuit", "JiHeBtnOnClick", "OnChangTable", "OnChangTable",
                                        "OnChangTable", "OnChangTable", "OnSendActiv"}));

    // Another kind of object is no game.
    engine::GameObject* other = m_engine->CreateGameObject("NotAGame");
    hall::BaseServerObjectSlot() = engine::Handle<engine::Object>(other);
    EXPECT_NE(ErrorOf("net:IsSendActiv()").find("is not a game"), std::string::npos);
    // Leaves the shared slot empty before the engine and its objects are destroyed.
    hall::BaseServerObjectSlot().Reset();
}

} // namespace
} // namespace scriptnettest
