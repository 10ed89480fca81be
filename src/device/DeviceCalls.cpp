/*
 * Supplies the process's device back end and the headless one used by default. Callers go through
 * DeviceCalls, which creates the headless back end on first use, and SetDeviceCalls swaps it. The
 * headless version notes most calls by name and logs what would have happened, while reachability
 * and the identifier are real answers from the network interfaces and the stored settings. The
 * slot has no lock, so access has to stay on one thread.
 */
#include "device/DeviceCalls.h"

#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/web/WebUrl.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <random>
#include <sys/socket.h>

namespace hall {

namespace {

constexpr const char* kDeviceIdKey = "hallhost.deviceUniqueIdentifier";

std::shared_ptr<IDeviceCalls>& Current() {
    static std::shared_ptr<IDeviceCalls> calls = std::make_shared<HeadlessDeviceCalls>();
    return calls;
}

// Builds 32 hexadecimal digits, each from its own random draw reduced to 0 to 15.
std::string NewIdentifier() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += kHex[random() % 16];
    return id;
}

} // namespace

// The reference is not an owner: after SetDeviceCalls replaces the back end it may dangle, so
// fetch it anew for each use.
IDeviceCalls& DeviceCalls() {
    return *Current();
}

void SetDeviceCalls(std::shared_ptr<IDeviceCalls> calls) {
    Current() = calls ? std::move(calls) : std::make_shared<HeadlessDeviceCalls>();
}

NetworkReachability InterfaceReachability() {
    ifaddrs* list = nullptr;
    // On failure no list was handed over, so there is nothing to free and the host counts as
    // unreachable.
    if (getifaddrs(&list) != 0)
        return NetworkReachability::NotReachable;
    NetworkReachability result = NetworkReachability::NotReachable;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An entry can come without an address, so the pointer is tested before the family is read
        // from it. Loopback and interfaces that are down or not running are passed over.
        if (!entry->ifa_addr || (flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            // One match settles the answer. This function does not tell carrier links apart, so
            // ViaCarrierDataNetwork comes only from a preset field or another back end.
            result = NetworkReachability::ViaLocalAreaNetwork;
            break;
        }
    }
    freeifaddrs(list);
    return result;
}

NetworkReachability HeadlessDeviceCalls::Reachability() {
    return reachability ? *reachability : InterfaceReachability();
}

std::string HeadlessDeviceCalls::DeviceUniqueIdentifier() {
    std::string id = engine::PlayerPrefs::GetString(kDeviceIdKey);
    // An empty stored value counts as no identifier: a new one is made and stored, and later calls
    // read that one back.
    if (id.empty()) {
        id = NewIdentifier();
        engine::PlayerPrefs::SetString(kDeviceIdKey, id);
    }
    return id;
}

void HeadlessDeviceCalls::LoadUrl(const std::string& url) {
    calls.push_back("LoadUrl");
    engine::log::Info("device: no web view on this platform; would open " + engine::UrlForLog(url));
}

void HeadlessDeviceCalls::LoadHtmlData(const std::string& htmlData) {
    calls.push_back("LoadHtmlData");
    engine::log::Info("device: no web view on this platform; would show " + std::to_string(htmlData.size()) +
                      " bytes of HTML");
}

void HeadlessDeviceCalls::InitPurchases() {
    calls.push_back("InitPurchases");
    engine::log::Info("device: no store on this platform; would set up in-app purchases");
}

void HeadlessDeviceCalls::Call(const std::string& name, const std::vector<std::string>& args) {
    calls.push_back(name);
    // Only the number of arguments goes into the log, so new log text here should keep their
    // contents out.
    engine::log::Info("device: " + name + " is not available on this platform; would pass it " +
                      std::to_string(args.size()) + " argument(s)");
}

void HeadlessDeviceCalls::CheckEmulator(std::function<void(const std::string&)> answer) {
    calls.push_back("CheckEmulator");
    engine::log::Info("device: emulator check answered by the headless device");
    // The callback runs before CheckEmulator returns, so callers must be ready for the answer
    // during the call. With emulatorAnswer unset the call is still recorded but the callback does
    // not run.
    if (emulatorAnswer && answer)
        answer(*emulatorAnswer);
}

} // namespace hall
