#pragma once
// The component through which start-up and the scripts reach the advertising and analytics SDK.

#include "device/AdSdk.h"
#include "engine/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hall {

class SDKTool : public engine::Component {
public:
    /// Uses NullAdSdk unless another SDK is given.
    explicit SDKTool(std::shared_ptr<IAdSdk> sdk = nullptr);
    ~SDKTool() override;

    /// The component instance; null until one is created (and after it is destroyed).
    static SDKTool* Instance() { return ins; }
    static inline std::string PackageName;
    /// The application identifier stored into PackageName when the component is created.
    static inline std::string ApplicationIdentifier;
    bool OpenWZ = false;

    void InitSDK();
    void InitSdk();
    void initCallback();
    void ClickRewardCallback();
    void OnFunsSwitchCallback(int _type, bool _result);
    void OnButton_OpenPrivacyUrl();
    void onShowRewardedAd(int RvPos, std::function<void(bool)> _rewardCallback,
                          std::function<void()> _showFailedCallback, bool showSDKToast);
    bool isRewardedAdReady();
    void onShowInterstitial(int IvPos, std::function<void()> _callback, int IvType);
    bool isInterstitialReady();
    void onShowBannerAds();
    void onHideBannerAds();
    bool IsOpenWZ() const { return OpenWZ; }
    void LevelStartEventLog(const std::string& level);
    void LevelEndEventLog(const std::string& level, int Result);
    void EventLog(const std::string& _eventSort);
    void EventLog(const std::string& _eventSort, const std::string& key, const std::string& value);
    void EventLog(const std::string& _eventSort, const std::string& _key01, const std::string& _value01,
                  const std::string& _key02, const std::string& _value02);
    void EventLog(const std::string& _eventSort, const std::vector<std::string>& _key,
                  const std::vector<std::optional<std::string>>& _var);
    /// Pairs keys with present values; writes one line per key. Keys must be distinct and `_ms` at
    /// least as long as `_type` (std::invalid_argument otherwise).
    static std::map<std::string, std::string>
    ChangeArrToDictionary(const std::vector<std::string>& _type,
                          const std::vector<std::optional<std::string>>& _ms);

protected:
    void Awake() override;

private:
    static inline SDKTool* ins = nullptr;
    std::shared_ptr<IAdSdk> m_sdk;
};

} // namespace hall

namespace engine {
class ComponentRegistry;
}

namespace hall {
/// Registers the device components (SDKTool) for scene files.
void RegisterDeviceComponents(engine::ComponentRegistry& registry);
} // namespace hall
