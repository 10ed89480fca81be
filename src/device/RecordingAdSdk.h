#pragma once
// The headless advertising and analytics back end. It has no adverts: it is never ready and every
// show request fails, unless a script (a small TOML file, hallhost --sdk-script FILE) says otherwise:
//
//   rewards = ["watched", "closed", "failed"]   # answers to rewarded-advert requests, in order;
//                                               # once used up, requests fail
//   interstitials = ["closed"]                  # answers to interstitial requests ("closed" or "failed")
//   [ready]
//   rewarded = true                             # what the readiness queries answer (default false)
//   interstitial = false
//   [[switch]]                                  # reported to the feature-switch listener, in order,
//   type = 0                                    # when it registers
//   result = true
//
// Every call and every answer goes to the device call log (DeviceCallLog) when it is open.

#include "device/AdSdk.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hall {

/// A script file that cannot be read or does not parse: "FILE:LINE:COL: message" or "FILE: message".
class AdScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AdScript {
    enum class Reward { Watched, Closed, Failed };
    enum class Interstitial { Closed, Failed };

    bool rewardedReady = false;
    bool interstitialReady = false;
    std::deque<Reward> rewards;
    std::deque<Interstitial> interstitials;
    std::vector<std::pair<int, bool>> switches;

    /// Throws AdScriptError.
    static AdScript Load(const std::filesystem::path& file);
    /// `name` is the file name used in messages.
    static AdScript Parse(std::string_view text, const std::string& name);
};

class RecordingAdSdk final : public IAdSdk {
public:
    explicit RecordingAdSdk(AdScript script = {});

    void Initialize(std::function<void()> initCallback, bool logging) override;
    void SetRewardClickListener(std::function<void()> listener) override;
    void ListenFeatureSwitches(const std::vector<int>& features,
                               std::function<void(int, bool)> listener) override;
    void ShowPrivacyPolicy() override;
    void ShowRewardedAd(int position, std::function<void(bool)> onReward, std::function<void()> onShowFailed,
                        bool showToast) override;
    bool IsRewardedAdReady() override;
    void ShowInterstitial(int position, std::function<void()> onClosed, int type) override;
    bool IsInterstitialReady() override;
    void ShowBanner() override;
    void HideBanner() override;
    void LevelStart(const std::string& level) override;
    void LevelEnd(const std::string& level, int result) override;
    void Event(const std::string& name, const std::map<std::string, std::string>& parameters) override;

private:
    std::mutex m_mutex;
    AdScript m_script;
    std::function<void()> m_clickListener;
};

} // namespace hall
