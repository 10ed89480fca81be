// NetworkManager's device calls: the placeholder photo and camera images, the emulator check, the
// store and web-view calls of the device back end, quitting, the device identifier and the quality.

#include "binding/ScriptGuard.h"
#include "core/AudioQuality.h"
#include "core/ManagerName.h"
#include "core/Util.h"
#include "device/DeviceCalls.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "script/util/UtilImages.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptCallbacks.h"

#include <optional>
#include <stdexcept>

namespace hall {

namespace {

/// Side of the texture the placeholder images load into (the image gives it its own size).
constexpr int kHeadImageSide = 128;

// Ignores case and surrounding white space, so " True\r\n" gives true. Other words, "1" and "0"
// among them, give nothing rather than false, which lets the caller tell a bad answer from a
// negative one.
std::optional<bool> ParseBoolean(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start]))
        ++start;
    text.erase(0, start);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

} // namespace

void NetworkManager::CallPhoto(binding::FunctionRef lua) {
    ShowImage("woman.png", std::move(lua));
}

void NetworkManager::CallCamera(binding::FunctionRef lua) {
    ShowImage("man.png", std::move(lua));
}

// CallPhoto and CallCamera share this path and the one stored callback, so a later call replaces
// the earlier callback. When the file is absent the script is not called at all; only the error is
// logged.
void NetworkManager::ShowImage(const std::string& fileName, binding::FunctionRef lua) {
    // No camera or photo picker: the images are files that the scripts or a download placed there.
    m_MethodCallBack = std::move(lua);
    const std::optional<std::string> bytes = UtilImages::LoadImage("headimage/", fileName);
    if (!bytes) {
        engine::log::Error("文件不存在");
        return;
    }
    std::shared_ptr<engine::Texture2D> texture =
        UtilImages::BytesToTexture2D(kHeadImageSide, kHeadImageSide, *bytes);
    // Made after the bytes are loaded, since loading can change the texture's size from the
    // initial 128 by 128. The callback receives the sprite first, then the texture.
    std::shared_ptr<engine::Sprite> sprite = UtilImages::WholeSprite(texture);
    CallScriptCallback(m_MethodCallBack, "NetworkManager.MethodCallBack", sprite, texture);
}

void NetworkManager::CheckEmulator(binding::FunctionRef callback) {
    m_CheckEmulatorCall = std::move(callback);
    // The device back end keeps the lambda, so it captures a handle instead of `this`. If the
    // manager is gone when the answer arrives, Get gives null and the answer is dropped.
    Self self(this);
    DeviceCalls().CheckEmulator([self](const std::string& answer) {
        if (NetworkManager* manager = self.Get()) {
            binding::GuardScriptCall("CheckEmulator", [&] { manager->OnCheckEmulatorCallBack(answer); });
        }
    });
}

void NetworkManager::CheckEmulator(std::function<void(bool)> callback) {
    m_CheckEmulatorCall_CS = std::move(callback);
    // Passes a copy of the stored script callback, because the other overload assigns its argument
    // back to that same member. A script callback set earlier therefore survives, and is told this
    // answer too.
    CheckEmulator(binding::FunctionRef(m_CheckEmulatorCall));
}

// An answer that is neither true nor false throws before either callback runs. Otherwise the
// script callback goes first, then the C++ one; both stay stored, so a later check reaches them
// again.
void NetworkManager::OnCheckEmulatorCallBack(const std::string& strResult) {
    const std::optional<bool> result = ParseBoolean(strResult);
    if (!result)
        throw std::invalid_argument("OnCheckEmulatorCallBack: \"" + strResult + "\" is not true or false");
    CallScriptCallback(m_CheckEmulatorCall, "NetworkManager.CheckEmulator", *result);
    if (m_CheckEmulatorCall_CS)
        m_CheckEmulatorCall_CS(*result);
}

void NetworkManager::killProcess() {
    engine::Application::Quit();
}

std::string NetworkManager::GetIphoneADID() {
    return DeviceCalls().DeviceUniqueIdentifier();
}

void NetworkManager::RegCallIOSNotify(binding::FunctionRef IOSPayCall) {
    m_IOSPayCall = std::move(IOSPayCall);
}

// Both arguments are ignored. The callback stored by RegCallIOSNotify is called directly with a
// fixed text, without asking the device back end.
void NetworkManager::CallIOSPay(const std::string& /*name*/, const std::string& /*number*/) {
    CallScriptCallback(m_IOSPayCall, "NetworkManager.IOSPayCall", std::string(kIOSPayTestText));
}

void NetworkManager::SetGameQuality(int level) {
    engine::QualitySettings::SetQualityLevel(level);
    // The engine's level is set first and does not depend on audio; with no Sound manager offering
    // IAudioQuality, the audio part is skipped.
    if (auto* audio = facade().GetManager<IAudioQuality>(ManagerName::Sound))
        audio->SetGameQuality(level);
}

std::string NetworkManager::GetMd5String(std::string_view str) {
    return Util::GetMd5String(str);
}

void NetworkManager::AppInitIAPManager() {
    DeviceCalls().InitPurchases();
}

void NetworkManager::Android_LoadUrl(const std::string& url) {
    DeviceCalls().LoadUrl(url);
}

void NetworkManager::Android_LoadHtmlData(const std::string& htmlData) {
    DeviceCalls().LoadHtmlData(htmlData);
}

void NetworkManager::DeviceCall(const std::string& name, const std::vector<std::string>& args) {
    DeviceCalls().Call(name, args);
}

} // namespace hall
