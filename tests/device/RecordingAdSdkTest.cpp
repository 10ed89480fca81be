// The headless back end's script file and the device call log.

#include "device/RecordingAdSdk.h"

#include "device/DeviceCallLog.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(AdScript, ReadsRewardsReadinessAndSwitches) {
    // The second switch has no result and [ready] does not mention interstitials; both must read
    // as false. Rewards keep the order of the file, since requests use them up from the front.
    const hall::AdScript script = hall::AdScript::Parse(R"(
rewards = ["watched", "failed", "closed"]
interstitials = ["closed"]
[ready]
rewarded = true
[[switch]]
type = 0
result = true
[[switch]]
type = 2
)",
                                                        "ads.toml");
    using R = hall::AdScript::Reward;
    EXPECT_EQ(script.rewards, (std::deque<R>{R::Watched, R::Failed, R::Closed}));
    EXPECT_EQ(script.interstitials.size(), 1u);
    EXPECT_TRUE(script.rewardedReady);
    EXPECT_FALSE(script.interstitialReady);
    EXPECT_EQ(script.switches, (std::vector<std::pair<int, bool>>{{0, true}, {2, false}}));
}

TEST(AdScript, ErrorsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* where;
        const char* what;
    } cases[] = {
        {"rewards = [\"watched\", \"maybe\"]\n", "ads.toml:1:", "\"watched\", \"closed\", \"failed\""},
        {"\n[ready]\nrewarded = 1\n", "ads.toml:3:", "true or false"},
        {"[[switch]]\nresult = true\n", "ads.toml:1:", "integer type"},
        {"speed = 3\n", "ads.toml:1:", "unknown key speed"},
        {"rewards = [\n", "ads.toml:", ""},
    };
    for (const auto& c : cases) {
        try {
            hall::AdScript::Parse(c.text, "ads.toml");
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const hall::AdScriptError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
            EXPECT_NE(message.find(c.what), std::string::npos) << message;
        }
    }
    EXPECT_THROW(hall::AdScript::Load("/nonexistent/ads.toml"), hall::AdScriptError);
}

TEST(DeviceCallLog, EveryCallAndAnswerIsOneJsonLine) {
    testsupport::ScratchFolder folder;
    const auto file = folder / "sdk.jsonl";
    // Calls to Record before Open and after Close must leave no trace. That leaves four lines: the
    // request, its reward, the event and the emulator check.
    hall::DeviceCallLog::Record("sdk", "before"); // closed: nothing
    ASSERT_TRUE(hall::DeviceCallLog::Open(file));
    hall::AdScript script;
    script.rewards = {hall::AdScript::Reward::Watched};
    hall::RecordingAdSdk sdk(script);
    bool rewarded = false;
    sdk.ShowRewardedAd(
        4, [&](bool r) { rewarded = r; }, nullptr, true);
    sdk.Event("pay", {{"sum", "6"}});
    // The byte 0xff is not valid UTF-8, which the JSON library refuses to write by default. The
    // record must still come out as a line that parses.
    hall::DeviceCallLog::Record("net", "CheckEmulator", {{"bad", std::string("\xff")}});
    // The file is closed before it is read, so all lines are on disk.
    hall::DeviceCallLog::Close();
    hall::DeviceCallLog::Record("sdk", "after");
    EXPECT_TRUE(rewarded);

    std::istringstream lines(testsupport::ReadFile(file));
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["call"], "ShowRewardedAd");
    EXPECT_EQ(records[0]["args"]["position"], 4);
    EXPECT_EQ(records[0]["args"]["showToast"], true);
    EXPECT_EQ(records[1]["call"], "reward");
    EXPECT_EQ(records[1]["args"]["rewarded"], true);
    EXPECT_EQ(records[2]["args"]["parameters"]["sum"], "6");
    EXPECT_EQ(records[3]["api"], "net");
    for (const auto& record : records)
        EXPECT_TRUE(record["t"].is_number());
}

TEST(DeviceCallLog, AnUnwritableFileIsReported) {
    // The parent folder does not exist, so the file cannot be created. Open returns false instead
    // of throwing, and the log stays closed.
    EXPECT_FALSE(hall::DeviceCallLog::Open("/nonexistent-dir/sdk.jsonl"));
    EXPECT_FALSE(hall::DeviceCallLog::IsOpen());
}

} // namespace
