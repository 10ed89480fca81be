// SDKTool over the headless back end: switches, adverts and their answers on the next frame, the
// parameter maps of the analytics events, and the component's weak instance.

#include "device/SDKTool.h"

#include "device/RecordingAdSdk.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// Records what reaches the SDK.
class FakeSdk final : public hall::IAdSdk {
public:
    // Runs the callback inside the call itself, so initialisation with this fake is answered at
    // once and needs no frame.
    void Initialize(std::function<void()> init, bool) override { init(); }
    // Assignment replaces the earlier listener, so only the latest registration can be fired
    // through `click`.
    void SetRewardClickListener(std::function<void()> listener) override { click = std::move(listener); }
    void ListenFeatureSwitches(const std::vector<int>&, std::function<void(int, bool)> listener) override {
        switches = std::move(listener);
        // `switches` holds just the last listener, so this count is what shows that a second
        // InitSDK registered again.
        ++switchRegistrations;
    }
    void ShowPrivacyPolicy() override {}
    // Drops both callbacks without calling them, so a rewarded show on this fake gets no answer at
    // all.
    void ShowRewardedAd(int, std::function<void(bool)>, std::function<void()>, bool) override {}
    bool IsRewardedAdReady() override { return false; }
    void ShowInterstitial(int, std::function<void()>, int) override {}
    bool IsInterstitialReady() override { return false; }
    void ShowBanner() override {}
    void HideBanner() override {}
    void LevelStart(const std::string& level) override { levels.push_back("start " + level); }
    void LevelEnd(const std::string& level, int result) override {
        // Level "3" with result 1 is stored as "end 3 1", in one list with the starts, so their
        // order can be compared as well.
        levels.push_back("end " + level + " " + std::to_string(result));
    }
    void Event(const std::string& name, const std::map<std::string, std::string>& parameters) override {
        events.emplace_back(name, parameters);
    }

    // Empty until a listener is registered. Calling an empty std::function throws
    // std::bad_function_call, so a test must run InitSDK before it fires this or `switches`.
    std::function<void()> click;
    std::function<void(int, bool)> switches;
    int switchRegistrations = 0;
    std::vector<std::string> levels;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
};

class SDKToolTest : public ::testing::Test {
protected:
    // The engine owns the component. The returned pointer is good only until its object is
    // destroyed, which happens during a frame and not inside Destroy.
    hall::SDKTool* Make(std::shared_ptr<hall::IAdSdk> sdk) {
        engine::GameObject* holder = engine.CreateGameObject("SDKTool");
        return holder->AddComponent<hall::SDKTool>(std::move(sdk));
    }
    void Frame() {
        // The clock moves first, so that the frame sees a sixtieth of a second pass.
        clock->Advance(1.0 / 60);
        engine.RunFrame();
    }

    // Members are built in this order and destroyed in reverse, so the capture is in place before
    // the engine exists and outlasts its shutdown.
    testsupport::LogCapture log;
    // Ownership passes to the engine in the next initialiser. This must therefore stay declared
    // before `engine`, and the raw pointer is valid only as long as the engine lives.
    engine::ManualClock* clock = new engine::ManualClock(1.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
};

TEST_F(SDKToolTest, SwitchZeroTurnsEarningModeOnAndOffOnTheNextFrame) {
    hall::AdScript script;
    // Switch 0 is answered twice, on and then off, so both messages are logged and the final state
    // is off. Switch 3 shows that another type is only reported.
    script.switches = {{0, true}, {3, false}, {0, false}};
    auto sdk = std::make_shared<hall::RecordingAdSdk>(script);
    hall::SDKTool* tool = Make(sdk);
    tool->InitSDK();
    EXPECT_FALSE(log.Contains("开启网赚模式", engine::LogType::Log)) << "reported before the next frame";
    Frame();
    EXPECT_FALSE(tool->IsOpenWZ());
    EXPECT_EQ(log.Count("开启网赚模式"), 2u); // "开启网赚模式" and, inside it, "不开启网赚模式"
    EXPECT_TRUE(log.Contains("不开启网赚模式", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("SDKTool: feature switch 3 = false", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("SDK initialisation called back", engine::LogType::Log));

    // Called directly, the handler takes effect at once, with no frame in between.
    tool->OnFunsSwitchCallback(0, true);
    EXPECT_TRUE(tool->IsOpenWZ());
    tool->OnFunsSwitchCallback(5, false); // other types change nothing
    EXPECT_TRUE(tool->IsOpenWZ());
}

TEST_F(SDKToolTest, TheHeadlessBackEndIsNeverReadyAndFailsEveryShowOnTheNextFrame) {
    // Passing no SDK is allowed: the component then answers through the headless back end instead
    // of failing on the null pointer.
    hall::SDKTool* tool = Make(nullptr);
    EXPECT_FALSE(tool->isRewardedAdReady());
    EXPECT_FALSE(tool->isInterstitialReady());
    int failed = 0, rewarded = 0, closed = 0;
    // The first callback counts whatever value it is given, so `rewarded` staying 0 below means
    // that it was not called at all, not even with false.
    tool->onShowRewardedAd(
        2, [&](bool) { ++rewarded; }, [&] { ++failed; }, true);
    tool->onShowInterstitial(
        1, [&] { ++closed; }, 0);
    // Neither failure may be reported from inside the show call; both have to wait for the frame.
    EXPECT_EQ(failed + closed, 0);
    Frame();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(rewarded, 0);
    // An interstitial has a single callback, so a show that fails still reports as closed and the
    // caller can go on.
    EXPECT_EQ(closed, 1);
}

TEST_F(SDKToolTest, ScriptedRewardsAnswerInOrderAndAgainInitReplacesTheClickListener) {
    hall::AdScript script;
    script.rewardedReady = true;
    // Three answers are scripted for four shows. The fourth finds the script used up and is
    // answered as failed.
    script.rewards = {hall::AdScript::Reward::Watched, hall::AdScript::Reward::Closed,
                      hall::AdScript::Reward::Failed};
    hall::SDKTool* tool = Make(std::make_shared<hall::RecordingAdSdk>(script));
    tool->InitSDK();
    // If the second call added a listener instead of replacing the first, one click would be
    // logged twice and the count of 1 at the end would not hold.
    tool->InitSDK();
    EXPECT_TRUE(tool->isRewardedAdReady());
    std::vector<std::string> answers;
    for (int i = 0; i < 4; ++i)
        tool->onShowRewardedAd(
            i, [&](bool r) { answers.push_back(r ? "rewarded" : "not rewarded"); },
            [&] { answers.push_back("failed"); }, false);
    // One frame delivers all four answers, in the order of the shows. The callbacks hold `answers`
    // by reference, so it has to live until then.
    Frame();
    EXPECT_EQ(answers, (std::vector<std::string>{"rewarded", "not rewarded", "failed", "failed"}));
    EXPECT_EQ(log.Count("rewarded advert clicked"), 1u);
}

TEST_F(SDKToolTest, ACallbackAfterTheComponentIsGoneDoesNothing) {
    // The test shares ownership of the fake, which keeps the stored callbacks callable after the
    // component is gone.
    auto fake = std::make_shared<FakeSdk>();
    hall::SDKTool* tool = Make(fake);
    EXPECT_EQ(hall::SDKTool::Instance(), tool);
    tool->InitSDK();
    EXPECT_EQ(fake->switchRegistrations, 1);
    tool->InitSDK();
    EXPECT_EQ(fake->switchRegistrations, 2);
    // Destroy only marks the object. The frame that follows removes it and clears the weak
    // instance.
    engine::Destroy(tool->gameObject());
    Frame();
    EXPECT_EQ(hall::SDKTool::Instance(), nullptr);
    // Both callbacks were registered by a component that no longer exists, so they must notice
    // that and return without touching it.
    fake->switches(0, true);
    fake->click();
    // Work that a callback had put off to the next frame would run here, so the log checks below
    // cover late effects too.
    Frame();
    EXPECT_FALSE(log.Contains("开启网赚模式", engine::LogType::Log));
    EXPECT_FALSE(log.Contains("rewarded advert clicked", engine::LogType::Log));
}

TEST_F(SDKToolTest, EventOverloadsAndLevelsReachTheSdk) {
    auto fake = std::make_shared<FakeSdk>();
    hall::SDKTool* tool = Make(fake);
    tool->EventLog("open");
    tool->EventLog("shop", "item", "gem");
    tool->EventLog("pay", "sum", "6", "unit", "yuan");
    // A repeated key keeps its first value and logs a warning, so the SDK receives k = "first".
    tool->EventLog("twice", "k", "first", "k", "second");
    // The value for "b" is absent, so the key is left out of the map and not sent with an empty
    // string.
    tool->EventLog("map", {"a", "b"}, {std::string("x"), std::nullopt});
    // The numeric overload must reach the SDK as the text "3", in the same form as the string
    // overload.
    tool->LevelStartEventLog(3);
    tool->LevelStartEventLog("boss");
    tool->LevelEndEventLog(3, 1);
    using Map = std::map<std::string, std::string>;
    // Stops the test on a wrong count, because the lines below index the vector without a bounds
    // check.
    ASSERT_EQ(fake->events.size(), 5u);
    EXPECT_EQ(fake->events[0], (std::pair<std::string, Map>{"open", {}}));
    EXPECT_EQ(fake->events[1].second, (Map{{"item", "gem"}}));
    EXPECT_EQ(fake->events[2].second, (Map{{"sum", "6"}, {"unit", "yuan"}}));
    EXPECT_EQ(fake->events[3].second, (Map{{"k", "first"}}));
    EXPECT_TRUE(log.Contains("the key k is given twice", engine::LogType::Warning));
    EXPECT_EQ(fake->events[4].second, (Map{{"a", "x"}}));
    EXPECT_EQ(fake->levels, (std::vector<std::string>{"start 3", "start boss", "end 3 1"}));
}

TEST(ChangeArrToDictionary, PairsPresentValuesAndWritesOneLinePerKey) {
    using Values = std::vector<std::optional<std::string>>;
    using Map = std::map<std::string, std::string>;
    const struct {
        std::vector<std::string> keys;
        Values values;
        Map expected;
        // One warning is expected for a repeated key. A key without a value, or a value without a
        // key, is dropped with no warning.
        std::size_t warnings;
    } cases[] = {
        {{"a", "b"}, {std::string("x"), std::nullopt}, {{"a", "x"}}, 0},
        {{"a", "b", "c"}, {std::string("x")}, {{"a", "x"}}, 0},              // fewer values than keys
        {{"a", "a"}, {std::string("x"), std::string("y")}, {{"a", "x"}}, 1}, // the first value stays
        {{}, {std::string("x")}, {}, 0},
    };
    for (const auto& c : cases) {
        // A new capture for each case starts the counts at zero again.
        testsupport::LogCapture log;
        EXPECT_EQ(hall::SDKTool::ChangeArrToDictionary(c.keys, c.values), c.expected);
        // The line is written for every key, whether or not it ends up in the map: three keys with
        // one value still give three lines.
        EXPECT_EQ(log.Count("ChangeArrToDictionary _type "), c.keys.size());
        EXPECT_EQ(log.Count(engine::LogType::Warning), c.warnings);
    }
}

} // namespace
