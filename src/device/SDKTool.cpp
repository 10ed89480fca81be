#include "device/SDKTool.h"

#include "engine/Log.h"

#include <stdexcept>

namespace hall {

SDKTool::SDKTool(std::shared_ptr<IAdSdk> sdk) : m_sdk(sdk ? std::move(sdk) : std::make_shared<NullAdSdk>()) {}

SDKTool::~SDKTool() {
    if (ins == this)
        ins = nullptr;
}

void SDKTool::Awake() {
    ins = this;
    PackageName = ApplicationIdentifier;
}

void SDKTool::InitSDK() {
    InitSdk();
    m_sdk->ListenFeatureSwitches({0}, [this](int type, bool result) { OnFunsSwitchCallback(type, result); });
}

void SDKTool::InitSdk() {
    m_sdk->Initialize([this] { initCallback(); }, true);
    m_sdk->SetRewardClickListener([this] { ClickRewardCallback(); });
}

void SDKTool::initCallback() {
    engine::log::Info("SDKTool: SDK initialisation called back");
}

void SDKTool::ClickRewardCallback() {
    engine::log::Info("SDKTool: rewarded advert clicked");
}

void SDKTool::OnFunsSwitchCallback(int _type, bool _result) {
    engine::log::Info("SDKTool: feature switch " + std::to_string(_type) + " = " +
                      (_result ? "true" : "false"));
    if (_type != 0)
        return;
    engine::log::Info(_result ? "开启网赚模式" : "不开启网赚模式");
    OpenWZ = _result;
}

void SDKTool::OnButton_OpenPrivacyUrl() {
    m_sdk->ShowPrivacyPolicy();
}

void SDKTool::onShowRewardedAd(int RvPos, std::function<void(bool)> _rewardCallback,
                               std::function<void()> _showFailedCallback, bool showSDKToast) {
    engine::log::Info("SDKTool: rewarded advert requested at " + std::to_string(RvPos));
    m_sdk->ShowRewardedAd(RvPos, std::move(_rewardCallback), std::move(_showFailedCallback), showSDKToast);
}

bool SDKTool::isRewardedAdReady() {
    return m_sdk->IsRewardedAdReady();
}

void SDKTool::onShowInterstitial(int IvPos, std::function<void()> _callback, int IvType) {
    engine::log::Info("SDKTool: interstitial requested at " + std::to_string(IvPos));
    m_sdk->ShowInterstitial(IvPos, std::move(_callback), IvType);
}

bool SDKTool::isInterstitialReady() {
    return m_sdk->IsInterstitialReady();
}

void SDKTool::onShowBannerAds() {
    m_sdk->ShowBanner();
}

void SDKTool::onHideBannerAds() {
    m_sdk->HideBanner();
}

void SDKTool::LevelStartEventLog(const std::string& level) {
    m_sdk->LevelStart(level);
}

void SDKTool::LevelEndEventLog(const std::string& level, int Result) {
    m_sdk->LevelEnd(level, Result);
}

void SDKTool::EventLog(const std::string& _eventSort) {
    m_sdk->Event(_eventSort, {});
}

void SDKTool::EventLog(const std::string& _eventSort, const std::string& key, const std::string& value) {
    m_sdk->Event(_eventSort, {{key, value}});
}

void SDKTool::EventLog(const std::string& _eventSort, const std::string& _key01, const std::string& _value01,
                       const std::string& _key02, const std::string& _value02) {
    m_sdk->Event(_eventSort, {{_key01, _value01}, {_key02, _value02}});
}

void SDKTool::EventLog(const std::string& _eventSort, const std::vector<std::string>& _key,
                       const std::vector<std::optional<std::string>>& _var) {
    m_sdk->Event(_eventSort, ChangeArrToDictionary(_key, _var));
}

std::map<std::string, std::string>
SDKTool::ChangeArrToDictionary(const std::vector<std::string>& _type,
                               const std::vector<std::optional<std::string>>& _ms) {
    if (_ms.size() < _type.size())
        throw std::invalid_argument("ChangeArrToDictionary: fewer values than keys");
    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < _type.size(); ++i) {
        if (_ms[i]) {
            if (!result.emplace(_type[i], *_ms[i]).second)
                throw std::invalid_argument("ChangeArrToDictionary: duplicate key " + _type[i]);
        }
        engine::log::Info("ChangeArrToDictionary _type " + _type[i]);
    }
    return result;
}

} // namespace hall

#include "engine/ComponentRegistry.h"

namespace hall {
void RegisterDeviceComponents(engine::ComponentRegistry& registry) {
    registry.Register<SDKTool>("SDKTool");
}
} // namespace hall
