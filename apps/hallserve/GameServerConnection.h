#pragma once
// One accepted connection of the development game server: its thread reads and answers packets,
// sends keep-alive probes and carries out faults; tests send on it from their own threads.

#include "GameServerFaults.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ServerEncrypt.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace hall {

/// A message the server received (kernel messages excluded).
struct GameMessage {
    int connection = 0;
    std::uint16_t mainCmd = 0;
    std::uint16_t subCmd = 0;
    std::vector<std::uint8_t> body;
    bool checkCodeValid = false;
};

/// Counters of one connection.
struct GameConnectionStats {
    std::uint64_t packets = 0;       ///< packets received and deciphered
    std::uint64_t badCheckCodes = 0; ///< of those, packets whose check code did not match
    std::uint64_t probesSent = 0;
    std::uint64_t probeAnswers = 0;
    bool hasClientKey = false;
    bool open = true;
};

class GameServerConnection {
public:
    struct Settings {
        std::shared_ptr<const CipherProfile> profile;
        std::chrono::duration<double> keepAlive{0}; ///< 0: no probes
        GameFault startFault = GameFault::None;     ///< carried out once the client's key arrived
        std::size_t splitSegmentBytes = 4;
        std::chrono::milliseconds splitGap{1};
        std::function<void(const std::string&)> log;
        std::function<void(GameMessage)> onMessage;
        /// Answers the messages of a protocol on top (the hall's); returns whether it took the message.
        std::function<bool(GameServerConnection&, std::uint16_t mainCmd, std::uint16_t subCmd,
                           std::span<const std::uint8_t> body)>
            onRequest;
    };

    GameServerConnection(int id, int fd, int stopFd, Settings settings);
    ~GameServerConnection();

    void Start();
    /// Ends the thread (the stop descriptor must be signalled too) and joins.
    void Join();
    bool Finished() const { return m_finished.load(); }
    int Id() const { return m_id; }

    /// Enciphers and writes one packet (split when the split fault is on). False when closed.
    bool Send(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body);
    /// Sends main 0, sub 1 and counts it as outstanding.
    bool SendProbe();
    /// Enciphers one packet and writes it in `segments` writes `gap` apart (the head with the first).
    bool SendSplit(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body,
                   std::size_t segments, std::chrono::milliseconds gap);
    bool SendRaw(std::span<const std::uint8_t> bytes);
    /// Frames and enciphers a body already in wire form with this compression flag (a flagged body
    /// that is no zlib stream makes a packet that does not inflate).
    bool SendFrame(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> wireBody,
                   std::uint8_t cbVersion);
    /// Carries out a fault now (Silence and Split stay on for the connection).
    bool Fault(GameFault fault);
    /// Ends the stream from the server side (the client reads end of stream).
    void CloseSending();
    GameConnectionStats Stats() const;

private:
    void Run();
    void HandlePacket(std::span<const std::uint8_t> packet);
    bool WriteLocked(std::span<const std::uint8_t> bytes);
    bool WriteSplitLocked(std::span<const std::uint8_t> bytes, std::size_t segmentBytes,
                          std::chrono::milliseconds gap);
    std::vector<std::uint8_t> EncodeLocked(std::uint16_t mainCmd, std::uint16_t subCmd,
                                           std::span<const std::uint8_t> body);
    void Log(const std::string& line) const;

    const int m_id;
    const int m_fd;
    const int m_stopFd;
    const int m_wakeFd; // tells the connection's thread to reset the connection
    Settings m_settings;
    ServerEncrypt m_cipher;
    PacketStream m_stream;

    mutable std::mutex m_sendLock; // one encode-and-write at a time
    bool m_open = true;            // guarded by m_sendLock
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_split{false};
    std::atomic<bool> m_resetPending{false};

    mutable std::mutex m_statsLock;
    GameConnectionStats m_stats;
    std::uint64_t m_outstandingProbes = 0;

    std::thread m_thread;
    std::atomic<bool> m_finished{false};
};

} // namespace hall
