/*
 * Answers advertising requests without any advert: the methods here write a log line and, where a
 * callback reports the outcome, call it before returning. Callbacks therefore run on the caller's
 * thread and inside its call, and empty ones are skipped.
 */
#include "device/AdSdk.h"
#include "engine/Log.h"

namespace hall {

void NullAdSdk::Initialize(std::function<void()> initCallback, bool) {
    engine::log::Info("AdSdk (null): initialised");
    if (initCallback)
        initCallback();
}

void NullAdSdk::ShowPrivacyPolicy() {
    engine::log::Info("AdSdk (null): privacy policy");
}

// The reward callback is unnamed and never called, so a caller that waits for an outcome hears of
// it only through onShowFailed.
void NullAdSdk::ShowRewardedAd(int position, std::function<void(bool)>, std::function<void()> onShowFailed,
                               bool) {
    engine::log::Info("AdSdk (null): no rewarded advert at position " + std::to_string(position));
    if (onShowFailed)
        onShowFailed();
}

// onClosed runs although nothing was shown, so a flow that waits for the advert to close can carry
// on.
void NullAdSdk::ShowInterstitial(int position, std::function<void()> onClosed, int) {
    engine::log::Info("AdSdk (null): no interstitial at position " + std::to_string(position));
    if (onClosed)
        onClosed();
}

void NullAdSdk::ShowBanner() {
    engine::log::Info("AdSdk (null): banner shown");
}

void NullAdSdk::HideBanner() {
    engine::log::Info("AdSdk (null): banner hidden");
}

void NullAdSdk::LevelStart(const std::string& level) {
    engine::log::Info("AdSdk (null): level start " + level);
}

void NullAdSdk::LevelEnd(const std::string& level, int result) {
    engine::log::Info("AdSdk (null): level end " + level + " " + std::to_string(result));
}

void NullAdSdk::Event(const std::string& name, const std::map<std::string, std::string>& parameters) {
    engine::log::Info("AdSdk (null): event " + name + " with " + std::to_string(parameters.size()) +
                      " parameters");
}

} // namespace hall
