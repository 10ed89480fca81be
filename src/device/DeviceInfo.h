#pragma once
// The device's own IPv4 address.

#include <chrono>
#include <stdexcept>
#include <string>

namespace hall {

class DeviceInfo {
public:
    /// The first IPv4 address that the device's own host name resolves to, as text. The lookup runs on
    /// a thread of its own and is given `limit`; throws std::runtime_error when there is no IPv4
    /// address ("No network adapters with an IPv4 address in the system!") or the lookup takes longer.
    static std::string getIP(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
};

} // namespace hall
