#pragma once
// ServerSocket: one blocking IPv4 TCP connection to a game server, with its cipher state, its send
// lock and its receive thread ("servername" + index). Failures are stored as codes in the manager's
// ExceptionInfoCode, never thrown.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace hall {

class Encrypt;
class ServerNetShared;
class SocketThread;

/// A connection of the game-server connection manager (index 1 hall server, 2 game server).
class ServerSocket : public std::enable_shared_from_this<ServerSocket> {
public:
    static constexpr std::string_view ThreadName = "servername";

    /// Creates the cipher state from the manager's profile; no socket yet (create it with
    /// std::make_shared: the receive loop shares it). Throws
    /// CipherProfileError when the manager has no usable profile.
    explicit ServerSocket(std::shared_ptr<ServerNetShared> net);
    /// Joins the receive thread (it has left its loop once nothing else holds this object) and
    /// releases the descriptor.
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    /// Connects (bounded by the manager's socket time-out), subscribes the receive loop's close to the
    /// close event and starts the receive thread. On failure stores "_95001" and returns false.
    /// Throws std::invalid_argument for idx < 0.
    bool SocketConnection(const std::string& LocalIP, int LocalPort, int idx);

    /// Encodes and writes one packet under the send lock. False, with "_95002" stored, when nothing is
    /// connected, the body does not fit (nothing sent, cipher unchanged) or the write fails. A failed
    /// write shuts the socket down: its cipher chain is ahead of what the server read.
    /// iStartIndex and iLen are accepted and not used.
    bool Send(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID, std::span<const std::uint8_t> sendDataBytes,
              int iStartIndex = -1, int iLen = 0);

    /// The socket exists and is connected (`mSocket` is not none).
    bool Connected() const { return m_connected.load(); }
    int Index() const { return m_idx; }
    const std::shared_ptr<Encrypt>& GetEncrypt() const { return m_Encrypt; }
    /// The receive loop (`st`), once connected.
    std::shared_ptr<SocketThread> Loop() const { return m_st.lock(); }

    /// Drops this replaced, unconnected connection's close subscription without a code.
    void Retire();

private:
    friend class SocketThread;

    /// Under the send lock: if `isRun` is set, clears it, marks the socket unconnected and shuts it down
    /// in both directions. True when this call did so.
    bool CloseFor(std::atomic<bool>& isRun);
    int Descriptor() const { return m_fd; }
    void StoreCode(std::string code) const;

    std::weak_ptr<ServerNetShared> m_net;
    std::shared_ptr<Encrypt> m_Encrypt;
    std::mutex m_sendLock; // one encode-and-write at a time; guards closing too
    int m_fd = -1;         // set before the receive thread starts; released by the destructor only
    std::atomic<bool> m_connected{false};
    int m_idx = -1;
    std::thread t;
    std::weak_ptr<SocketThread> m_st; // the loop owns this object, not the other way round
};

} // namespace hall
