// Without a device SDK (the headless back end with no script) every call is logged and answered as
// "nothing there": adverts are never ready, a show request reports its failure (or its close) at
// once, initialisation calls back. SDKTool delivers the answers on the next frame (SDKToolTest).

#include "device/RecordingAdSdk.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

TEST(HeadlessAdSdkTest, AnswersNotReadyAndReportsEveryRequestAsNotShown) {
    testsupport::LogCapture log;
    RecordingAdSdk sdk;
    int initialised = 0, failed = 0, rewarded = 0, closed = 0;
    sdk.Initialize([&] { ++initialised; }, true);
    EXPECT_FALSE(sdk.IsRewardedAdReady());
    EXPECT_FALSE(sdk.IsInterstitialReady());
    sdk.ShowRewardedAd(
        3, [&](bool) { ++rewarded; }, [&] { ++failed; }, false);
    sdk.ShowInterstitial(
        4, [&] { ++closed; }, 0);
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(log.Contains("no rewarded advert at position 3", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("no interstitial at position 4", engine::LogType::Log));
}

TEST(HeadlessAdSdkTest, LogsEventsAndLevelsWithoutCallbacks) {
    testsupport::LogCapture log;
    RecordingAdSdk sdk;
    sdk.ShowRewardedAd(1, nullptr, nullptr, true); // absent callbacks are skipped
    sdk.LevelStart("hall");
    sdk.LevelEnd("hall", 2);
    sdk.Event("enter", {{"room", "7"}, {"kind", "slot"}});
    EXPECT_TRUE(log.Contains("level start hall", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("level end hall 2", engine::LogType::Log));
    EXPECT_TRUE(log.Contains("event enter with 2 parameters", engine::LogType::Log));
}

} // namespace
} // namespace hall
