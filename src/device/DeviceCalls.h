#pragma once
// The device functions that scripts reach through NetworkManager and Util (network reachability, the
// device identifier, web views, stores, other apps, the emulator check). A Linux host has no such
// device: HeadlessDeviceCalls logs what each call would do and answers from fields that tests set.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hall {

enum class NetworkReachability {
    NotReachable,
    ViaCarrierDataNetwork,
    ViaLocalAreaNetwork,
};

class IDeviceCalls {
public:
    virtual ~IDeviceCalls() = default;
    virtual NetworkReachability Reachability() = 0;
    /// The device's unique identifier.
    virtual std::string DeviceUniqueIdentifier() = 0;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void LoadHtmlData(const std::string& htmlData) = 0;
    virtual void InitPurchases() = 0;
    /// A call the device would carry out with its arguments (ServerBuyOk, openOtherApps, ...).
    virtual void Call(const std::string& name, const std::vector<std::string>& args) = 0;
    /// Asks whether the host runs in an emulator; `answer` receives the device's text ("true" or
    /// "false") on the main thread, or never when the device does not answer.
    virtual void CheckEmulator(std::function<void(const std::string&)> answer) = 0;
};

/// The back end of a host without a device. Every call writes one log line; arguments are not logged
/// (they may carry purchase or account data), only their count.
class HeadlessDeviceCalls : public IDeviceCalls {
public:
    /// From the host's network interfaces unless set.
    std::optional<NetworkReachability> reachability;
    /// The emulator check's answer; none: no answer comes.
    std::optional<std::string> emulatorAnswer = std::string("false");
    /// The calls made, by name, in order (tests).
    std::vector<std::string> calls;

    NetworkReachability Reachability() override;
    /// Generated once and kept in the engine's stored settings.
    std::string DeviceUniqueIdentifier() override;
    void LoadUrl(const std::string& url) override;
    void LoadHtmlData(const std::string& htmlData) override;
    void InitPurchases() override;
    void Call(const std::string& name, const std::vector<std::string>& args) override;
    void CheckEmulator(std::function<void(const std::string&)> answer) override;
};

/// The process's device back end (a HeadlessDeviceCalls until another is set). Main thread.
IDeviceCalls& DeviceCalls();
/// Replaces the back end; null restores a fresh headless one.
void SetDeviceCalls(std::shared_ptr<IDeviceCalls> calls);

/// Reachability from the network interfaces: a running interface other than loopback with an
/// address is a local-area network.
NetworkReachability InterfaceReachability();

} // namespace hall
