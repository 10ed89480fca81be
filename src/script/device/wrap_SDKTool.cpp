// Script registration of SDKTool. Script callbacks of adverts run on the main thread and are
// released once the advert has answered, whichever answer came.

#include "binding/Binding.h"
#include "binding/ScriptGuard.h"
#include "device/SDKTool.h"
#include "engine/Component.h"
#include "script/device/DeviceScript.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hall {

namespace {

using B = binding::ClassBuilder<SDKTool>;

/// The script functions of one advert request, released together after the first answer (and when
/// the SDK drops the request without answering).
struct AdvertCallbacks {
    // The reward callback of a rewarded advert, or the single callback of an interstitial.
    binding::FunctionRef first;
    // The failure callback of a rewarded advert; an interstitial leaves it empty.
    binding::FunctionRef second;
    AdvertCallbacks() = default;
    // Not copyable, because the destructor releases the functions: a temporary copy going away
    // would silence a request that is still waiting. The closures share one instance through a
    // shared_ptr instead.
    AdvertCallbacks(const AdvertCallbacks&) = delete;
    AdvertCallbacks& operator=(const AdvertCallbacks&) = delete;
    // Covers the request that is dropped unanswered: once the last closure holding the shared_ptr
    // is gone, the functions are released here.
    ~AdvertCallbacks() { Release(); }
    // Releases both at once, so after a reward answer the failure callback is dead too, and a
    // later second answer calls nothing.
    void Release() {
        first.Release();
        second.Release();
    }
    template <class... A>
    void Fire(const binding::FunctionRef& func, const char* where, A... args) {
        // func refers to one of the two members of this object, so the call must finish before
        // Release clears them. The guard takes care of a script error, so the release follows in
        // that case too.
        binding::GuardScriptCall(where, [&] { func.CallIfLive(args...); });
        Release();
    }
};

void ShowRewardedAd(SDKTool& self, int RvPos, binding::FunctionRef rewardCallback,
                    binding::FunctionRef showFailedCallback, std::optional<bool> showSDKToast) {
    // Shared by both closures, since either answer has to release both functions. std::function
    // also needs copyable callables, which rules out capturing the struct itself.
    auto callbacks = std::make_shared<AdvertCallbacks>();
    callbacks->first = std::move(rewardCallback);
    callbacks->second = std::move(showFailedCallback);
    // An answer with rewarded == false counts as an answer as well: the script is called with
    // false and both functions are then released.
    std::function<void(bool)> onReward = [callbacks](bool rewarded) {
        callbacks->Fire(callbacks->first, "SDKTool.onShowRewardedAd reward callback", rewarded);
    };
    std::function<void()> onFailed = [callbacks] {
        callbacks->Fire(callbacks->second, "SDKTool.onShowRewardedAd failure callback");
    };
    // After this call only the closures keep the callbacks alive. A script that leaves out
    // showSDKToast gets true.
    self.onShowRewardedAd(RvPos, std::move(onReward), std::move(onFailed), showSDKToast.value_or(true));
}

// Has one callback and no failure path; leaving out IvType passes 0.
void ShowInterstitial(SDKTool& self, int IvPos, binding::FunctionRef callback, std::optional<int> IvType) {
    auto callbacks = std::make_shared<AdvertCallbacks>();
    callbacks->first = std::move(callback);
    self.onShowInterstitial(
        IvPos, [callbacks] { callbacks->Fire(callbacks->first, "SDKTool.onShowInterstitial callback"); },
        IvType.value_or(0));
}

// These small forwarders, down to EventMap, each pin one C++ overload to a distinct function, so
// that the member table can name it without a cast.
void LevelStartInt(SDKTool& self, int level) {
    self.LevelStartEventLog(level);
}
void LevelStartText(SDKTool& self, const std::string& level) {
    self.LevelStartEventLog(level);
}
void LevelEndInt(SDKTool& self, int level, int result) {
    self.LevelEndEventLog(level, result);
}
void LevelEndText(SDKTool& self, const std::string& level, int result) {
    self.LevelEndEventLog(level, result);
}
void Event0(SDKTool& self, const std::string& sort) {
    self.EventLog(sort);
}
void Event1(SDKTool& self, const std::string& sort, const std::string& key, const std::string& value) {
    self.EventLog(sort, key, value);
}
void Event2(SDKTool& self, const std::string& sort, const std::string& key1, const std::string& value1,
            const std::string& key2, const std::string& value2) {
    self.EventLog(sort, key1, value1, key2, value2);
}
// Values may have gaps while keys may not: a missing value stays an empty optional rather than
// becoming an empty string.
void EventMap(SDKTool& self, const std::string& sort, const std::vector<std::string>& keys,
              const std::vector<std::optional<std::string>>& values) {
    self.EventLog(sort, keys, values);
}

// Repeated names form script overloads: LevelStartEventLog and LevelEndEventLog differ in the type
// of the level, and the EventLog entries mostly in the number of arguments. A new overload needs
// its own forwarder above and a row with the same name.
const binding::Member kMembers[] = {
    B::Method<&SDKTool::InitSDK>("InitSDK"),
    B::Method<&SDKTool::InitSdk>("InitSdk"),
    B::Method<&SDKTool::OnButton_OpenPrivacyUrl>("OnButton_OpenPrivacyUrl"),
    B::Method<&ShowRewardedAd>("onShowRewardedAd"),
    B::Method<&SDKTool::isRewardedAdReady>("isRewardedAdReady"),
    B::Method<&ShowInterstitial>("onShowInterstitial"),
    B::Method<&SDKTool::isInterstitialReady>("isInterstitialReady"),
    B::Method<&SDKTool::onShowBannerAds>("onShowBannerAds"),
    B::Method<&SDKTool::onHideBannerAds>("onHideBannerAds"),
    B::Method<&SDKTool::IsOpenWZ>("IsOpenWZ"),
    B::Method<&LevelStartInt>("LevelStartEventLog"),
    B::Method<&LevelStartText>("LevelStartEventLog"),
    B::Method<&LevelEndInt>("LevelEndEventLog"),
    B::Method<&LevelEndText>("LevelEndEventLog"),
    B::Method<&Event0>("EventLog"),
    B::Method<&Event1>("EventLog"),
    B::Method<&Event2>("EventLog"),
    B::Method<&EventMap>("EventLog"),
    B::Property<&SDKTool::PackageName>("PackageName"),
    B::ReadOnly<&SDKTool::Instance>("Instance"),
};

} // namespace

void OpenSDKTool(binding::State& state) {
    state.Register(B::Describe<engine::Component>("", "SDKTool", kMembers));
}

// Registers the three device classes in one call; the single functions remain usable on their own.
void OpenDeviceClasses(binding::State& state) {
    OpenSDKTool(state);
    OpenDeviceInfo(state);
    OpenNativeHandle(state);
}

} // namespace hall
