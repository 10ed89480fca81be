// The scripts' side of the device bridge: SDKTool with its overloads and advert callbacks (run on the
// main thread, released after they fire), DeviceInfo.getIP and NativeHandle's log lines.

#include "script/device/DeviceScript.h"

#include "binding/Binding.h"
#include "device/RecordingAdSdk.h"
#include "device/SDKTool.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/enginetypes/EngineTypes.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class DeviceScriptTest : public testsupport::ScriptRunner<> {
protected:
    // The default SDK is set before SDKTool is created. Its two rewards are used up in order: the
    // first request is watched, the second fails.
    DeviceScriptTest() {
        hall::AdScript script;
        script.rewards = {hall::AdScript::Reward::Watched, hall::AdScript::Reward::Failed};
        script.rewardedReady = true;
        hall::SDKTool::SetDefaultSdk(std::make_shared<hall::RecordingAdSdk>(script));
        hall::SDKTool::ApplicationIdentifier = "com.example.hall";
        host = engine.CreateGameObject("GameManager");
        hall::ScriptModules modules = hall::DefaultScriptModules();
        // The engine types go to the front of the list and the device classes to its end. Both
        // changes are made before the list is handed to LuaManager.
        modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes);
        modules.classes.push_back(&hall::OpenDeviceClasses);
        lua = host->AddComponent<hall::LuaManager>(modules);
        tool = engine.CreateGameObject("SDKTool")->AddComponent<hall::SDKTool>();
        // The table has weak keys, so it does not keep a watched function alive. Held() collects
        // garbage first and then counts what is left, which is the number of functions something
        // else still refers to.
        Run("watched = setmetatable({}, {__mode = 'k'})\n"
            "function Held() collectgarbage('collect'); local n = 0; for _ in pairs(watched) do n = n + 1 "
            "end; "
            "return n end\n"
            "function Watch(f) watched[f] = true; return f end");
    }
    ~DeviceScriptTest() override {
        // The default SDK and the identifier are static and would otherwise reach later tests.
        hall::SDKTool::SetDefaultSdk(nullptr);
        hall::SDKTool::ApplicationIdentifier.clear();
    }

    // This is usable only once the LuaManager exists, so the constructor calls Run after it has
    // set lua.
    binding::State& ScriptState() override { return *lua->lua(); }
    void Frame() {
        clock->Advance(1.0 / 60);
        engine.RunFrame();
    }

    testsupport::LogCapture log;
    engine::ManualClock* clock = new engine::ManualClock(1.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
    engine::GameObject* host = nullptr;
    hall::LuaManager* lua = nullptr;
    hall::SDKTool* tool = nullptr;
};

TEST_F(DeviceScriptTest, AScriptedRewardReachesTheScriptOnTheNextFrameAndTheFunctionsAreReleased) {
    Run("answers = {}\n"
        "local sdk = SDKTool.Instance\n"
        "sdk:onShowRewardedAd(1, Watch(function(r) answers[#answers + 1] = 'reward ' .. tostring(r) end),\n"
        "                     Watch(function() answers[#answers + 1] = 'failed 1' end), true)\n"
        "sdk:onShowRewardedAd(2, Watch(function(r) answers[#answers + 1] = 'reward 2' end),\n"
        "                     Watch(function() answers[#answers + 1] = 'failed 2' end))");
    // The scripted answers are ready at once, but the functions must not run inside the call that
    // passed them. They wait for the next frame.
    EXPECT_EQ(Text("#answers"), "0");
    Frame();
    EXPECT_EQ(Text("table.concat(answers, ',')"), "reward true,failed 2");
    // All four functions must be gone, including the two whose outcome did not happen: 'failed 1'
    // and 'reward 2'. One still held on the C++ side would count here.
    EXPECT_EQ(Text("Held()"), "0");
}

TEST_F(DeviceScriptTest, MembersAndPropertiesAsScriptsSeeThem) {
    EXPECT_TRUE(Truthy("SDKTool.Instance ~= nil"));
    EXPECT_EQ(Text("SDKTool.PackageName"), "com.example.hall");
    // The assignment in the script has to reach the static C++ member, while Instance below
    // refuses to be set.
    Run("SDKTool.PackageName = 'other'");
    EXPECT_EQ(hall::SDKTool::PackageName, "other");
    EXPECT_TRUE(Truthy("SDKTool.Instance:isRewardedAdReady()"));
    // The fixture's script sets only rewardedReady, so the interstitial keeps its default of not
    // ready.
    EXPECT_TRUE(Truthy("SDKTool.Instance:isInterstitialReady() == false"));
    EXPECT_TRUE(Truthy("SDKTool.Instance:IsOpenWZ() == false"));
    EXPECT_THROW(Run("SDKTool.Instance = nil"), binding::ScriptError);
    engine::Destroy(tool->gameObject());
    // Destroy takes effect with the frame, and after it scripts must see nil rather than a dead
    // object.
    Frame();
    EXPECT_TRUE(Truthy("SDKTool.Instance == nil"));
}

TEST_F(DeviceScriptTest, EventLogOverloadsByCountAndKind) {
    // The calls cover an event with no parameters, one pair, two pairs, and tables of unequal
    // length with three names and one value. The level calls take a number as well as a string.
    Run("local sdk = SDKTool.Instance\n"
        "sdk:EventLog('open')\n"
        "sdk:EventLog('shop', 'item', 'gem')\n"
        "sdk:EventLog('pay', 'sum', '6', 'unit', 'yuan')\n"
        "sdk:EventLog('map', {'a', 'b', 'c'}, {'x'})\n"
        "sdk:LevelStartEventLog(3)\n"
        "sdk:LevelStartEventLog('boss')\n"
        "sdk:LevelEndEventLog('boss', 1)");
    // Seven calls are made, and three of them write this line.
    EXPECT_EQ(log.Count("ChangeArrToDictionary _type "), 3u);
    try {
        // A name followed by three numbers fits no overload, and the error must name the method so
        // that a script author can find the call.
        Run("SDKTool.Instance:EventLog('bad', 1, 2, 3)");
        FAIL() << "no error";
    } catch (const binding::ScriptError& e) {
        EXPECT_NE(e.Message().find("EventLog"), std::string::npos) << e.Message();
    }
}

TEST_F(DeviceScriptTest, GetIPAnswersAnAddressOrRaisesAScriptError) {
    // ok and ip are globals because the checks below run as separate chunks, which could not see
    // locals. A machine may have no usable address, so an error that names getIP passes too.
    Run("ok, ip = pcall(DeviceInfo.getIP)");
    if (Truthy("ok"))
        EXPECT_TRUE(Truthy("ip:match('^%d+%.%d+%.%d+%.%d+$') ~= nil")) << Text("ip");
    else
        EXPECT_NE(Text("ip").find("getIP"), std::string::npos) << Text("ip");
}

TEST_F(DeviceScriptTest, NativeHandleWritesItsLines) {
    const struct {
        const char* call;
        // The handlers check their arguments first: a nil or empty one gives "params is invalid",
        // and complete ones give "no handle at this Modlue". The spelling is part of the expected
        // text.
        const char* line;
    } cases[] = {
        {"NativeHandle.SettingAvaterFormMobile('a', 'b', 'c')",
         "NativeHandle::SettingAvaterFormMobile no handle at this Modlue"},
        {"NativeHandle.SettingAvaterFormMobile('a', '', 'c')",
         "NativeHandle::SettingAvaterFormMobile params is invalid"},
        {"NativeHandle.SettingCheckEmulator('a', 'b', nil)",
         "NativeHandle::SettingCheckEmulator params is invalid"},
        {"NativeHandle.SettingCheckEmulator('a', 'b', 'c')",
         "NativeHandle::SettingCheckEmulator no handle at this Modlue"},
        {"NativeHandle.killProcess(nil, 'b', 'c')", "NativeHandle::killProcess params is invalid"},
        {"NativeHandle.WebView_LoadUrl('http://127.0.0.1/')",
         "NativeHandle::WebView_LoadUrl no handle at this Modlue"},
        {"NativeHandle.WebView_LoadData('<p>')", "NativeHandle::WebView_LoadData no handle at this Modlue"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one from including lines of earlier
        // calls.
        testsupport::LogCapture lines;
        Run(c.call);
        EXPECT_EQ(lines.Count(c.line), 1u) << c.call;
    }
    testsupport::LogCapture lines;
    Run("NativeHandle.killProcess('a', 'b', 'c')");
    // With three valid arguments killProcess writes no line of its own, unlike the other functions
    // in the table.
    EXPECT_EQ(lines.Count("NativeHandle::"), 0u);
}

} // namespace
