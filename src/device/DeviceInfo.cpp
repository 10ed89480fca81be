#include "device/DeviceInfo.h"

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <netdb.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace hall {

namespace {

constexpr const char* kNoAddress = "No network adapters with an IPv4 address in the system!";

/// Blocking: resolves the host name and answers the first IPv4 address in list order.
std::optional<std::string> ResolveOwnAddress() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            found = text;
            break;
        }
    }
    ::freeaddrinfo(list);
    return found;
}

} // namespace

std::string DeviceInfo::getIP(std::chrono::milliseconds limit) {
    // The resolver may wait on the network; the frame thread only waits `limit` for it. A lookup that
    // outlives the wait finishes on its own thread and its answer is dropped.
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> answer = promise->get_future();
    std::thread([promise] { promise->set_value(ResolveOwnAddress()); }).detach();
    if (answer.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("the host name lookup took longer than " + std::to_string(limit.count()) +
                                 " ms");
    std::optional<std::string> address = answer.get();
    if (!address)
        throw std::runtime_error(kNoAddress);
    return *address;
}

} // namespace hall
