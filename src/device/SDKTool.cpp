/*
 * Connects the game to an advertising SDK behind the IAdSdk interface. Requests go straight to the
 * SDK object the component took when constructed, while callbacks come back through OnMain, which
 * posts them to the engine's main thread. Callbacks aimed at the component itself also pass
 * through ToMember, which drops them once it is destroyed. InitSDK must run before feature switch
 * 0 can set OpenWZ. The default SDK is shared by the whole process and guarded by its own mutex.
 */
#include "device/SDKTool.h"

#include "device/RecordingAdSdk.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include <mutex>

namespace hall {

namespace {

struct DefaultSdkSlot {
    std::mutex mutex;
    std::shared_ptr<IAdSdk> sdk;
};

// A function-local static is built on first use, and C++ makes that thread-safe, so the slot is
// ready even for a call made during static initialisation.
DefaultSdkSlot& DefaultSlot() {
    static DefaultSdkSlot slot;
    return slot;
}

// The fallback back end is not stored in the slot, so components without a default SDK do not
// share a script queue or a click listener.
std::shared_ptr<IAdSdk> DefaultSdk() {
    DefaultSdkSlot& slot = DefaultSlot();
    std::lock_guard lock(slot.mutex);
    return slot.sdk ? slot.sdk : std::make_shared<RecordingAdSdk>();
}

/// A callback of the SDK moved to the main thread; an empty one stays empty.
template <class... A>
std::function<void(A...)> OnMain(std::function<void(A...)> callback) {
    // SDK back ends test a callback before calling it. Wrapping an empty one would pass that test
    // and then throw std::bad_function_call when the task ran.
    if (!callback)
        return {};
    auto shared = std::make_shared<std::function<void(A...)>>(std::move(callback));
    // The arguments are copied into the task because the SDK's call has usually returned by the
    // time it runs. The shared pointer lets repeated calls use one callback object.
    return [shared](A... args) { SDKTool::OnMainThread([shared, args...] { (*shared)(args...); }); };
}

/// A callback of the SDK to a member of this component: nothing once the component is gone.
template <class... A>
std::function<void(A...)> ToMember(SDKTool* tool, void (SDKTool::*member)(A...)) {
    // A handle is captured instead of the raw pointer. Get() runs inside the posted task, so a
    // component destroyed between the SDK's answer and the next frame is noticed too.
    engine::Handle<SDKTool> self(tool);
    return OnMain(std::function<void(A...)>([self, member](A... args) {
        if (SDKTool* live = self.Get())
            (live->*member)(args...);
    }));
}

} // namespace

SDKTool::SDKTool(std::shared_ptr<IAdSdk> sdk) : m_sdk(sdk ? std::move(sdk) : DefaultSdk()) {}

SDKTool::~SDKTool() = default;

// Components that already exist keep the SDK they took in their constructor, so this has to be
// called before they are made.
void SDKTool::SetDefaultSdk(std::shared_ptr<IAdSdk> sdk) {
    DefaultSdkSlot& slot = DefaultSlot();
    std::lock_guard lock(slot.mutex);
    slot.sdk = std::move(sdk);
}

// The task must not be empty: without an engine it is called right here, on the calling thread.
void SDKTool::OnMainThread(std::function<void()> task) {
    if (engine::Engine* current = engine::Engine::Current())
        current->Post(std::move(task));
    else
        task();
}

// The latest component to awake becomes the instance. ApplicationIdentifier must be set by then,
// as PackageName takes a copy that later changes do not reach.
void SDKTool::Awake() {
    ins = engine::Handle<SDKTool>(this);
    PackageName = ApplicationIdentifier;
}

void SDKTool::OnDestroy() {
    // If a second component has taken over `ins`, destroying the first must not clear it.
    if (ins.Get() == this)
        ins.Reset();
}

void SDKTool::InitSDK() {
    InitSdk();
    // Registered last, after the SDK has been initialised. With an engine running, even a switch
    // reported during this call reaches OpenWZ only in the next frame.
    m_sdk->ListenFeatureSwitches({0}, ToMember(this, &SDKTool::OnFunsSwitchCallback));
}

void SDKTool::InitSdk() {
    m_sdk->Initialize(ToMember(this, &SDKTool::initCallback), true);
    m_sdk->SetRewardClickListener(ToMember(this, &SDKTool::ClickRewardCallback));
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
    // Other types are only logged. The check is needed because an SDK may report switches that
    // were not asked for, as RecordingAdSdk does with every switch in its script.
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
    // Both callbacks are wrapped, so with an engine the outcome arrives after this method has
    // returned, even when the SDK answers at once.
    m_sdk->ShowRewardedAd(RvPos, OnMain(std::move(_rewardCallback)), OnMain(std::move(_showFailedCallback)),
                          showSDKToast);
}

bool SDKTool::isRewardedAdReady() {
    return m_sdk->IsRewardedAdReady();
}

// With RecordingAdSdk the callback also runs when no interstitial was shown, so it means that the
// flow may go on, not that an advert was seen.
void SDKTool::onShowInterstitial(int IvPos, std::function<void()> _callback, int IvType) {
    engine::log::Info("SDKTool: interstitial requested at " + std::to_string(IvPos));
    m_sdk->ShowInterstitial(IvPos, OnMain(std::move(_callback)), IvType);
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

// The number is sent as decimal text, so level 12 and the text "12" are the same level to the SDK.
void SDKTool::LevelStartEventLog(int level) {
    m_sdk->LevelStart(std::to_string(level));
}

void SDKTool::LevelStartEventLog(const std::string& level) {
    m_sdk->LevelStart(level);
}

void SDKTool::LevelEndEventLog(int level, int Result) {
    m_sdk->LevelEnd(std::to_string(level), Result);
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
    std::map<std::string, std::string> parameters{{_key01, _value01}};
    // The same key twice keeps the first value, as the parameter map of the array form does.
    if (!parameters.emplace(_key02, _value02).second)
        engine::log::Warning("SDKTool.EventLog: the key " + _key02 +
                             " is given twice; its first value is kept");
    m_sdk->Event(_eventSort, parameters);
}

void SDKTool::EventLog(const std::string& _eventSort, const std::vector<std::string>& _key,
                       const std::vector<std::optional<std::string>>& _var) {
    m_sdk->Event(_eventSort, ChangeArrToDictionary(_key, _var));
}

std::map<std::string, std::string>
SDKTool::ChangeArrToDictionary(const std::vector<std::string>& _type,
                               const std::vector<std::optional<std::string>>& _ms) {
    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < _type.size(); ++i) {
        // The index is tested first because the value list may be shorter. Keys {"a", "b", "c"}
        // with values {"1", null} give only a = 1. An absent value does not claim its key, so
        // {"a", "a"} with {null, "2"} gives a = 2 and no warning.
        if (i < _ms.size() && _ms[i]) {
            if (!result.emplace(_type[i], *_ms[i]).second)
                engine::log::Warning("ChangeArrToDictionary: the key " + _type[i] +
                                     " is given again; its first value is kept");
        }
        engine::log::Info("ChangeArrToDictionary _type " + _type[i]);
    }
    return result;
}

} // namespace hall

#include "device/CaptureTool.h"
#include "engine/ComponentRegistry.h"

namespace hall {
void RegisterDeviceComponents(engine::ComponentRegistry& registry) {
    // The text is the name the component is registered under, so renaming it breaks scene files
    // that use it.
    registry.Register<SDKTool>("SDKTool");
    RegisterCaptureToolComponent(registry);
}
} // namespace hall
