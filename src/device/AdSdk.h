#pragma once
// The advertising and analytics SDK as the host sees it. On Linux there is no such SDK: the headless
// back end (RecordingAdSdk) answers from a script of switches and rewards and records every call.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hall {

/// Callbacks may come on any thread the SDK likes; SDKTool moves them to the main thread.
class IAdSdk {
public:
    virtual ~IAdSdk() = default;
    virtual void Initialize(std::function<void()> initCallback, bool logging) = 0;
    virtual void SetRewardClickListener(std::function<void()> listener) = 0;
    virtual void ListenFeatureSwitches(const std::vector<int>& features,
                                       std::function<void(int type, bool result)> listener) = 0;
    virtual void ShowPrivacyPolicy() = 0;
    virtual void ShowRewardedAd(int position, std::function<void(bool rewarded)> onReward,
                                std::function<void()> onShowFailed, bool showToast) = 0;
    virtual bool IsRewardedAdReady() = 0;
    virtual void ShowInterstitial(int position, std::function<void()> onClosed, int type) = 0;
    virtual bool IsInterstitialReady() = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void LevelStart(const std::string& level) = 0;
    virtual void LevelEnd(const std::string& level, int result) = 0;
    virtual void Event(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;
};

} // namespace hall
