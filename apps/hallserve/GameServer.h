#pragma once
// The development game server: accepts connections on loopback, speaks the server side of the
// packet cipher, answers keep-alive, probes at an interval, echoes the echo family and carries out
// fault modes. Usable in-process: start on port 0, read the port, stop (also by the destructor).

#include "GameServerConnection.h"
#include "GameServerFaults.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hall {

class CipherProfile;
class HallProtocol;

/// The reference game server of hallserve --game.
class GameServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; ///< 0 = any free port
        std::shared_ptr<const CipherProfile> profile;
        /// Interval of keep-alive probes once a client has sent its key; 0 = none.
        std::chrono::duration<double> keepAlive{0};
        /// Carried out on every connection once its client's key has arrived.
        GameFault fault = GameFault::None;
        /// The split fault writes this many bytes at a time, this far apart.
        std::size_t splitSegmentBytes = 4;
        std::chrono::milliseconds splitGap{1};
        /// Keeps every received message for Messages(); off for a long-running server.
        bool recordMessages = true;
        /// Answers the hall's protocol on every connection when set; its address becomes this server's.
        std::shared_ptr<HallProtocol> hall;
        /// The address the hall's gateway and room list name instead (a proxy or port forward in
        /// front); empty: the address listened on. Port 0 names the port listened on.
        std::string advertiseHost;
        int advertisePort = 0;
        /// Receives every log line; default writes it to standard error.
        std::function<void(const std::string&)> log;
    };

    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    /// Binds and accepts on a thread of its own; throws std::runtime_error when it cannot.
    void Start();
    /// Closes every connection, stops accepting and joins. Idempotent.
    void Stop();

    int Port() const { return m_port; }
    const std::string& Host() const { return m_options.host; }

    // For tests and tools. Connections are numbered 1, 2, ... in accept order.
    std::size_t ConnectionCount() const;
    /// Waits until `count` connections were accepted and each has sent its cipher key.
    bool WaitForClients(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Waits until at least `count` messages (kernel messages excluded) were received.
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Every received message in arrival order.
    std::vector<GameMessage> Messages() const;
    /// False when the connection is unknown.
    bool Stats(int connection, GameConnectionStats& stats) const;
    /// Runs `action` on the connection (false when unknown or the action fails).
    bool With(int connection, const std::function<bool(GameServerConnection&)>& action);
    bool Send(int connection, std::uint16_t mainCmd, std::uint16_t subCmd,
              std::span<const std::uint8_t> body);
    bool Fault(int connection, GameFault fault);

private:
    void AcceptLoop();
    void Log(const std::string& line) const;

    Options m_options;
    int m_listenFd = -1;
    int m_stopFd = -1;
    int m_port = 0;
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<int, std::shared_ptr<GameServerConnection>> m_connections;
    std::vector<GameMessage> m_messages;
    int m_nextId = 1;
};

} // namespace hall
