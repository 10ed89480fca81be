#pragma once
// The component through which start-up and the scripts reach the advertising and analytics SDK.
// Every SDK callback is delivered on the main thread at the start of the next frame, whatever thread
// the SDK answered on.

#include "device/AdSdk.h"
#include "engine/Component.h"
#include "engine/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hall {

class SDKTool : public engine::Component {
public:
    /// Uses the default SDK (SetDefaultSdk) unless another is given; without one, a headless
    /// RecordingAdSdk with an empty script.
    explicit SDKTool(std::shared_ptr<IAdSdk> sdk = nullptr);
    ~SDKTool() override;

    /// The SDK that SDKTool components made from now on use (hallhost --sdk-script); null: a fresh
    /// headless back end for each.
    static void SetDefaultSdk(std::shared_ptr<IAdSdk> sdk);

    /// The component instance; null until one is created and once it is destroyed.
    static SDKTool* Instance() { return ins.Get(); }
    static inline std::string PackageName;
    /// The application identifier stored into PackageName when the component is created.
    static inline std::string ApplicationIdentifier;
    bool OpenWZ = false;

    /// InitSdk, then the listener of feature switch 0; calling it again replaces the listeners.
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
    void LevelStartEventLog(int level);
    void LevelStartEventLog(const std::string& level);
    void LevelEndEventLog(int level, int Result);
    void LevelEndEventLog(const std::string& level, int Result);
    void EventLog(const std::string& _eventSort);
    void EventLog(const std::string& _eventSort, const std::string& key, const std::string& value);
    void EventLog(const std::string& _eventSort, const std::string& _key01, const std::string& _value01,
                  const std::string& _key02, const std::string& _value02);
    void EventLog(const std::string& _eventSort, const std::vector<std::string>& _key,
                  const std::vector<std::optional<std::string>>& _var);
    /// Pairs each key with its value when present; writes one line per key. A value list shorter than
    /// the key list leaves the missing values absent; a repeated key keeps its first value (warning).
    static std::map<std::string, std::string>
    ChangeArrToDictionary(const std::vector<std::string>& _type,
                          const std::vector<std::optional<std::string>>& _ms);

    /// Runs `task` on the main thread at the start of the next frame (at once without an engine).
    static void OnMainThread(std::function<void()> task);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static inline engine::Handle<SDKTool> ins;
    std::shared_ptr<IAdSdk> m_sdk;
};

} // namespace hall

namespace engine {
class ComponentRegistry;
}

namespace hall {
/// Registers the device components (SDKTool, CaptureTool) for scene files.
void RegisterDeviceComponents(engine::ComponentRegistry& registry);
} // namespace hall
