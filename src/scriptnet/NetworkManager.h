#pragma once
// NetworkManager ("NetworkManager"): the scripts' socket connections, each a SocketClient named by a
// 16-bit socket ID, and the per-frame hand-over of their events to the script function
// Network.OnSocket through the facade message "DispatchMessage".

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "gamenet/PacketHead.h"
#include "scriptnet/ByteBuffer.h"
#include "scriptnet/Package.h"
#include "scriptnet/SocketClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hall {

class CipherProfile;
class Encrypt;
class SocketClientTable;
class SocketService;

/// The socket members of the network manager. Main thread unless noted.
class NetworkManager : public Manager {
public:
    NetworkManager();
    ~NetworkManager() override;

    /// The manager, set when the component is created; null once it is destroyed.
    static NetworkManager* instance() { return s_instance.Get(); }

    /// The client of that ID, or a new one created and stored under it.
    std::shared_ptr<SocketClient> getSocketClient(std::uint16_t socketID);
    /// Connects a fresh client under that ID. A client the ID still has is closed and removed first,
    /// without an event, so every connection starts with a fresh cipher state.
    void SendConnect(const std::string& ip, int port, std::uint16_t socketID);
    /// True when no client has that ID or its connection is not up.
    bool IsDisconnect(std::uint16_t socketID) const;
    /// Closes and removes the client of that ID; nothing when there is none.
    void Disconnect(std::uint16_t socketID);
    /// Encodes the package's buffer (no buffer: an empty body) with its commands and the client's
    /// cipher and sends it. Nothing for an ID without a client; not connected: the error line
    /// "client.connected----->>false" and the cipher stays untouched. A body too large for a packet
    /// throws PacketTooLargeError and nothing is sent.
    void SendMessage(const Package& package);

    /// The packet encoding: exactly the bytes to send. Throws PacketTooLargeError.
    static std::vector<std::uint8_t> encoder(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                             std::span<const std::uint8_t> src, Encrypt& encrypt);
    /// Deciphers one whole packet (head and body; the body inflated when flagged). `length` serves
    /// only the log. Throws ProtocolError for fewer than 8 bytes, fewer than the packet's size, or a
    /// size outside 12-8192.
    static std::pair<CMD_Head, std::vector<std::uint8_t>> decoder(std::span<const std::uint8_t> bytes,
                                                                  int length, Encrypt& encrypt);

    /// Queues (event, package) for the next per-frame drain. Any thread.
    static void AddEvent(int _event, std::shared_ptr<Package> data);
    /// Util.CallMethod("Network", func, args).
    std::optional<binding::Values> CallMethod(std::string_view func,
                                              std::span<const binding::Value> args = {});
    /// Network.Start(), once the scripts have started.
    void OnInit();
    /// Network.Unload(), when the update driver's component goes away.
    void Unload();

    /// Dotted decimal of the four bytes, from the highest to the lowest.
    static std::string S2CIntToIp(std::uint32_t ipCode);
    /// Dotted decimal of the four bytes, from the lowest to the highest.
    static std::string C2SIntToIp(std::uint32_t ipCode);
    /// Reads values from buffer by a list of codes (0 none, 1 byte, 2 u16, 4 u32, 3 or above 4 a
    /// text whose byte count the previous entry gave) and returns their texts. Throws
    /// std::invalid_argument for a text entry without a length before it.
    static std::vector<std::string> GetData(std::span<const binding::Value> data, ByteBuffer& buffer);

    /// Delivers every queued event: "DispatchMessage" with (code, package) for each, oldest first.
    /// No lock is held while the scripts run; events queued meanwhile go out in the same drain.
    void DispatchEvents();

    /// The cipher profile of new connections; by default the host settings' profile file.
    static void SetCipherProfile(std::shared_ptr<const CipherProfile> profile);
    static std::shared_ptr<const CipherProfile> GetCipherProfile();
    /// The platform's address answer for new connections (default: the host itself over IPv4).
    static void SetAddressRouter(AddressRouter router);

    /// The SocketClientMap.
    SocketClientTable& Clients() { return *m_clients; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Shutdown();
    std::shared_ptr<SocketService> Service();

    static inline engine::Handle<NetworkManager> s_instance;
    std::shared_ptr<SocketClientTable> m_clients;
    std::shared_ptr<SocketService> m_service;
    bool m_shutDown = false;
};

} // namespace hall
