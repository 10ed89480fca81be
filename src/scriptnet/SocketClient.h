#pragma once
// SocketClient: one script-driven TCP connection. It frames nothing itself: NetworkManager encodes
// the packets, the client writes them in order, reads on the network thread, reassembles the byte
// stream into packets, deciphers each in its work buffer and queues every result as an event.

#include "gamenet/ByteBuffer.h"
#include "gamenet/Encrypt.h"
#include "scriptnet/Package.h"
#include "scriptnet/Protocal.h"
#include "scriptnet/SocketEvents.h"

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hall {

class CipherProfile;
class SocketClientTable;
class SocketService;

/// Where a connection goes: the address to use and its family.
struct ResolvedAddress {
    std::string address;
    bool ipv6 = false;
};

/// Maps the host and port a script asked for to the address to connect to (the platform's IPv6
/// answer); a null router means the host itself over IPv4.
using AddressRouter = std::function<ResolvedAddress(const std::string& host, int port)>;

/// One connection of the script socket client, named by its socket ID.
///
/// Threads: ConnectServer, WriteMessage and Close are called on the main thread; every socket
/// operation and completion runs on the network thread. One lock guards the client's state; a
/// closed client ignores every later completion. Completions keep the client alive until they return.
class SocketClient : public std::enable_shared_from_this<SocketClient> {
public:
    /// Size of the receive buffer and of the reassembly buffer.
    static constexpr std::size_t MAX_READ = 32768;
    /// Incoming packets larger than this are refused ("解密错误").
    static constexpr std::size_t kMaxIncomingPacket = 1024;

    /// Set when any connection completes; cleared when any connection closes or reports a loss.
    /// Losses are reported only while it is set.
    static inline std::atomic<bool> loggedIn{false};

    SocketClient(std::uint16_t socketID, const std::shared_ptr<SocketService>& service,
                 std::weak_ptr<SocketClientTable> table, std::shared_ptr<const CipherProfile> profile,
                 AddressRouter router = {});
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    /// Starts an asynchronous connection. Errors before the connect begins are a loss of kind
    /// Exception; a connect that fails later queues nothing.
    void ConnectServer(const std::string& host, int port);
    /// Sends the buffer's bytes as they are, then closes the buffer.
    void SendMessage(ByteBuffer& buffer);
    /// Queues bytes for writing; they go out after everything queued before. Dropped with the error
    /// line "client.connected----->>false" when the client is not connected.
    void WriteMessage(std::vector<std::uint8_t> bytes);
    /// Clears loggedIn and closes the connection, also one still connecting. Final: later
    /// completions do nothing. Any thread.
    void Close();

    /// True between a completed connect and the end of the connection (TcpClient.Connected).
    bool Connected() const { return m_connected.load(); }
    bool Closed() const;
    std::uint16_t socketID() const { return m_socketID; }
    /// The cipher state of this connection. Its send side belongs to the main thread.
    Encrypt& m_Encrypt() { return *m_cipher; }

    /// The reassembly step: appends received bytes and queues every whole packet they complete. The
    /// read completion calls it; tests feed it chosen pieces.
    void OnReceive(std::span<const std::uint8_t> bytes);
    /// Bytes received and not yet taken out as packets.
    std::size_t position() const;

private:
    /// A packet taken out: its commands and its body (in m_bodies, or inflated bytes of its own).
    struct Packet {
        std::uint16_t main = 0;
        std::uint16_t sub = 0;
        ReceivedBody body;
    };

    void BeginConnect(std::uint64_t attempt, const ResolvedAddress& target, int port);
    void ConnectTo(std::uint64_t attempt, const asio::ip::tcp::endpoint& endpoint);
    void HandleConnect(std::uint64_t attempt, const asio::error_code& error, const std::string& where);
    void ConnectFailedLocked(const std::string& what);
    void StartReadLocked();
    void HandleRead(std::uint64_t attempt, const asio::error_code& error, std::size_t count);
    void StartWrite(std::uint64_t attempt);
    void WriteFrontLocked();
    void HandleWrite(std::uint64_t attempt, const asio::error_code& error, std::size_t count);

    void OnReceiveLocked(std::span<const std::uint8_t> bytes);
    bool TryReadBufferLocked(Packet& packet);
    /// Adds a received message to the events of the current read (m_received).
    void OnReceivedMessage(Packet& packet);
    /// Queues the events of the current read in one go.
    void FlushReceivedLocked();
    /// OnDisconnected: reports the loss (only while loggedIn is set) and ends the connection.
    void OnDisconnectedLocked(DisType dis, const std::string& msg);
    void CloseLocked();
    /// Ends the socket: at once on the network thread, else through it.
    void ShutSocketLocked();
    void CloseSocketNowLocked();
    bool Stale(std::uint64_t attempt) const { return m_closed || attempt != m_attempt; }

    const std::uint16_t m_socketID;
    std::weak_ptr<SocketService> m_service;
    asio::io_context* m_io; // the service's, valid while a socket exists
    std::weak_ptr<SocketClientTable> m_table;
    AddressRouter m_router;
    std::unique_ptr<Encrypt> m_cipher;

    // Recursive: a task posted after the service stopped runs at once, under the caller's lock.
    mutable std::recursive_mutex m_lock;
    bool m_closed = false;
    std::uint64_t m_attempt = 0; // connect attempts; completions of an older attempt do nothing
    bool m_receiveEnded = false; // a loss ended the stream: nothing more is taken out of it
    std::atomic<bool> m_connected{false};
    std::optional<asio::ip::tcp::socket> m_socket;     // network thread only
    std::optional<asio::ip::tcp::resolver> m_resolver; // network thread only

    std::unique_ptr<std::uint8_t[]> m_byteBuffer;           // read target (byteBuffer)
    std::unique_ptr<std::uint8_t[]> m_tempByteBuffer;       // reassembly (tempByteBuffer)
    std::size_t m_pendingStart = 0;                         // first unprocessed byte in m_tempByteBuffer
    std::size_t m_position = 0;                             // unprocessed bytes (position)
    std::unique_ptr<std::array<std::uint8_t, 8192>> m_work; // packets are deciphered here
    std::vector<QueuedSocketEvent> m_received;              // messages of the current read
    std::shared_ptr<std::vector<std::uint8_t>> m_bodies;    // their bodies, one after another

    std::deque<std::vector<std::uint8_t>> m_writeQueue; // front is being written
    std::size_t m_writeOffset = 0;
    bool m_writing = false;
};

} // namespace hall
