/*
 * Serves one client socket from a dedicated thread that polls for data, stop and reset requests,
 * cuts the received bytes into packets and answers or forwards them. Any thread may send:
 * m_sendLock covers enciphering and writing together, so packets reach the wire whole and in the
 * order they were enciphered. m_open, under the same lock, turns false when sending ends, and
 * later sends then fail. The socket is only shut down while the thread may use it; the destructor
 * closes it after the join.
 */
#include "GameServerConnection.h"

#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/SocketIo.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall {

namespace {

// Applies to each WriteAll call, so in a split write every piece gets its own allowance.
constexpr std::chrono::milliseconds kWriteTimeout{5000};

} // namespace

// Takes ownership of fd but not of stopFd. m_cipher reads the profile from m_settings, which works
// only because m_settings is declared before it. If the eventfd cannot be made, the connection
// still runs, but ResetMidPacket is refused.
GameServerConnection::GameServerConnection(int id, int fd, int stopFd, Settings settings)
    : m_id(id), m_fd(fd), m_stopFd(stopFd), m_wakeFd(::eventfd(0, EFD_CLOEXEC)),
      m_settings(std::move(settings)), m_cipher(m_settings.profile) {}

GameServerConnection::~GameServerConnection() {
    // The thread must be gone before the descriptors close, or it could poll a number the system
    // has already given to something else.
    Join();
    ::close(m_fd);
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void GameServerConnection::Start() {
    m_thread = std::thread([this] { Run(); });
}

void GameServerConnection::Join() {
    if (m_thread.joinable()) {
        {
            // Shutting the socket down wakes the thread's poll. The lock is released before the
            // join because Run takes it on its way out. After CloseSending m_open is already false
            // and no shutdown happens here, so the thread then depends on the stop descriptor or
            // on the client closing.
            std::lock_guard lock(m_sendLock);
            if (m_open) {
                ::shutdown(m_fd, SHUT_RDWR);
            }
            m_open = false;
        }
        m_thread.join();
    }
}

void GameServerConnection::Log(const std::string& line) const {
    if (m_settings.log) {
        m_settings.log("game connection " + std::to_string(m_id) + ": " + line);
    }
}

std::vector<std::uint8_t> GameServerConnection::EncodeLocked(std::uint16_t mainCmd, std::uint16_t subCmd,
                                                             std::span<const std::uint8_t> body) {
    // The caller holds m_sendLock and keeps it until the bytes are written.
    return PacketCodec::Encode(m_cipher, mainCmd, subCmd, body);
}

bool GameServerConnection::WriteLocked(std::span<const std::uint8_t> bytes) {
    // SendRaw relies on this test, as it has none of its own.
    if (!m_open) {
        return false;
    }
    if (m_split.load()) {
        return WriteSplitLocked(bytes, m_settings.splitSegmentBytes, m_settings.splitGap);
    }
    std::size_t written = 0;
    std::string why;
    if (socketio::WriteAll(m_fd, bytes.data(), bytes.size(), kWriteTimeout, written, why) !=
        socketio::WriteResult::Done) {
        Log("write failed: " + why);
        // A failed write may have left part of a packet on the wire, so the connection is given up
        // rather than letting the next packet follow a fragment. The shutdown also wakes the
        // reading thread.
        m_open = false;
        ::shutdown(m_fd, SHUT_RDWR);
        return false;
    }
    return true;
}

// Ten bytes with segmentBytes 4 go out as 4, 4 and 2, with a gap before the second and third. The
// caller's m_sendLock is held through the gaps, so other senders wait and cannot slip a packet in
// between.
bool GameServerConnection::WriteSplitLocked(std::span<const std::uint8_t> bytes, std::size_t segmentBytes,
                                            std::chrono::milliseconds gap) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (offset > 0) {
            std::this_thread::sleep_for(gap);
        }
        const std::size_t take = std::min(segmentBytes, bytes.size() - offset);
        std::size_t written = 0;
        std::string why;
        if (socketio::WriteAll(m_fd, bytes.data() + offset, take, kWriteTimeout, written, why) !=
            socketio::WriteResult::Done) {
            Log("split write failed: " + why);
            m_open = false;
            ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        offset += take;
    }
    return true;
}

bool GameServerConnection::Send(std::uint16_t mainCmd, std::uint16_t subCmd,
                                std::span<const std::uint8_t> body) {
    std::lock_guard lock(m_sendLock);
    // Tested before encoding, so no packet is enciphered that could not be written.
    if (!m_open) {
        return false;
    }
    return WriteLocked(EncodeLocked(mainCmd, subCmd, body));
}

bool GameServerConnection::SendProbe() {
    std::lock_guard lock(m_sendLock);
    if (!m_open) {
        return false;
    }
    {
        // Counted before the write: the answer may arrive before the write returns.
        std::lock_guard stats(m_statsLock);
        // m_statsLock is taken inside m_sendLock here. Code holding m_statsLock must therefore not
        // send, or the two locks could deadlock.
        ++m_outstandingProbes;
        ++m_stats.probesSent;
    }
    return WriteLocked(EncodeLocked(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET, {}));
}

// Writes its own pieces regardless of the split fault and its settings, holding m_sendLock from
// the first piece to the last.
bool GameServerConnection::SendSplit(std::uint16_t mainCmd, std::uint16_t subCmd,
                                     std::span<const std::uint8_t> body, std::size_t segments,
                                     std::chrono::milliseconds gap) {
    std::lock_guard lock(m_sendLock);
    if (!m_open) {
        return false;
    }
    const std::vector<std::uint8_t> packet = EncodeLocked(mainCmd, subCmd, body);
    // The head and the first part of the body travel together; the rest of the body in equal parts.
    const std::size_t parts = std::max<std::size_t>(segments, 1);
    const std::size_t bodyBytes = packet.size() - CMD_Info::kSize;
    // Rounded up, so the last piece may be shorter and there may be fewer writes than asked. A
    // 10-byte body in 3 segments gives part 4: head plus 4, then 4, then 2. A 5-byte body in 4
    // segments gives part 2 and only three writes. The minimum of 1 covers an empty body.
    const std::size_t part = std::max<std::size_t>(1, (bodyBytes + parts - 1) / parts);
    std::size_t offset = 0;
    for (std::size_t i = 0; offset < packet.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(gap);
        }
        const std::size_t take = std::min(packet.size() - offset, (i == 0 ? CMD_Info::kSize : 0) + part);
        std::size_t written = 0;
        std::string why;
        if (socketio::WriteAll(m_fd, packet.data() + offset, take, kWriteTimeout, written, why) !=
            socketio::WriteResult::Done) {
            Log("split write failed: " + why);
            m_open = false;
            ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        offset += take;
    }
    return true;
}

bool GameServerConnection::SendFrame(std::uint16_t mainCmd, std::uint16_t subCmd,
                                     std::span<const std::uint8_t> wireBody, std::uint8_t cbVersion) {
    std::lock_guard lock(m_sendLock);
    if (!m_open) {
        return false;
    }
    // The body goes in as given, without the preparation Encode would do, so the caller answers
    // for it matching cbVersion. The split fault still applies through WriteLocked.
    return WriteLocked(PacketCodec::EncodeFrame(m_cipher, mainCmd, subCmd, wireBody, cbVersion));
}

bool GameServerConnection::SendRaw(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_sendLock);
    // The bytes bypass the cipher and go out unchanged.
    return WriteLocked(bytes);
}

// Runs on the connection's own thread for the start fault and for fault messages from the client,
// and on a caller's thread otherwise, hence the atomic flags.
bool GameServerConnection::Fault(GameFault fault) {
    Log("fault " + std::string(GameFaultName(fault)));
    switch (fault) {
    case GameFault::None:
        // Lifts the two lasting faults; the others act once and have nothing to undo.
        m_silent = false;
        m_split = false;
        return true;
    case GameFault::Silence:
        // Stops echoes, onRequest and the server's own probes, while receiving, counting and
        // onMessage carry on.
        m_silent = true;
        return true;
    case GameFault::Split:
        m_split = true;
        return true;
    case GameFault::ShutDown:
        return Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_SHUT_DOWN_SOCKET, {});
    case GameFault::Garbage:
        return SendRaw(GarbageBytes());
    case GameFault::Oversize:
        return SendRaw(OversizeBytes());
    case GameFault::ResetMidPacket: {
        std::lock_guard lock(m_sendLock);
        if (!m_open || m_wakeFd < 0) {
            return false;
        }
        // Any body would do; this one is long enough that half the packet ends well inside it.
        const std::vector<std::uint8_t> body(200, 0x42);
        const std::vector<std::uint8_t> packet = EncodeLocked(gamefamily::kEcho, 1, body);
        std::size_t written = 0;
        std::string why;
        socketio::WriteAll(m_fd, packet.data(), packet.size() / 2, kWriteTimeout, written, why);
        // The connection's own thread resets it, so that no other thread changes a descriptor that
        // thread is reading; nothing else is sent meanwhile.
        m_open = false;
        // Set before the wake-up is written, so the thread finds the flag when its poll returns.
        // m_open is already false, which keeps other senders from completing the half packet.
        m_resetPending = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
        return true;
    }
    }
    // Reached for a value without a case, which a client can cause since its sub command is cast
    // to GameFault.
    return false;
}

// Closes only the sending direction: the thread goes on reading and handling packets until the
// client closes or the server stops.
void GameServerConnection::CloseSending() {
    std::lock_guard lock(m_sendLock);
    if (m_open) {
        ::shutdown(m_fd, SHUT_WR);
    }
    m_open = false;
}

GameConnectionStats GameServerConnection::Stats() const {
    std::lock_guard lock(m_statsLock);
    GameConnectionStats stats = m_stats;
    // Asked of the cipher at the time of the call; the field in m_stats is never updated.
    stats.hasClientKey = m_cipher.HasClientKey();
    return stats;
}

void GameServerConnection::HandlePacket(std::span<const std::uint8_t> bytes) {
    // Read before Decode, so it tells whether a key was already held when this packet came in. An
    // exception from Decode is left to Run, which closes the connection.
    const bool hadKey = m_cipher.HasClientKey();
    DecodedPacket packet = PacketCodec::Decode(m_cipher, bytes);
    {
        std::lock_guard lock(m_statsLock);
        ++m_stats.packets;
        m_stats.badCheckCodes += packet.checkCodeValid ? 0 : 1;
    }
    // A mismatch is counted and logged but the packet is still acted on; onMessage passes the
    // result along in checkCodeValid.
    if (!packet.checkCodeValid) {
        Log("check code mismatch on " + std::to_string(packet.MainCmd()) + "/" +
            std::to_string(packet.SubCmd()));
    }
    // Comes before the dispatch below, so a start fault of Silence already suppresses the echo of
    // this very packet.
    if (!hadKey && m_settings.startFault != GameFault::None) {
        Fault(m_settings.startFault);
    }
    if (packet.MainCmd() == GlobalDef::MDM_KN_COMMAND) {
        if (packet.SubCmd() == GlobalDef::SUB_KN_DETECT_SOCKET) {
            bool answer = false;
            {
                std::lock_guard lock(m_statsLock);
                // Probes and answers look alike, so the count decides. With one probe outstanding,
                // the first such packet is taken as its answer and a second one as the client's
                // own probe.
                if (m_outstandingProbes > 0) {
                    --m_outstandingProbes;
                    ++m_stats.probeAnswers;
                    answer = true;
                }
            }
            // A probe of the client's own (not an answer to ours) is answered.
            if (!answer) {
                Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET, {});
            }
        }
        return;
    }
    // Fault messages are obeyed even while silent, which is how a client can end the silence
    // again.
    if (packet.MainCmd() == gamefamily::kFault) {
        Fault(static_cast<GameFault>(packet.SubCmd()));
    } else if (packet.MainCmd() == gamefamily::kEcho && !m_silent.load()) {
        Send(packet.MainCmd(), packet.SubCmd(), packet.body);
    } else if (m_settings.onRequest && !m_silent.load()) {
        // The result is not used: onMessage below sees the message whether or not the protocol
        // took it.
        m_settings.onRequest(*this, packet.MainCmd(), packet.SubCmd(), packet.body);
    }
    if (m_settings.onMessage) {
        // The body is moved away here, so this has to stay after the echo and onRequest, which
        // read it.
        m_settings.onMessage(GameMessage{m_id, packet.MainCmd(), packet.SubCmd(), std::move(packet.body),
                                         packet.checkCodeValid});
    }
}

void GameServerConnection::Run() {
    using Clock = std::chrono::steady_clock;
    const bool probing = m_settings.keepAlive.count() > 0;
    const auto interval = std::chrono::duration_cast<Clock::duration>(m_settings.keepAlive);
    Clock::time_point nextProbe = Clock::now() + interval;
    std::vector<std::uint8_t> chunk(GlobalDef::SOCKET_BUFFER);
    while (true) {
        int timeoutMs = -1;
        // Means that probing is active now, not that the time has come; nextProbe decides that.
        const bool probeDue = probing && !m_silent.load() && m_cipher.HasClientKey();
        if (probeDue) {
            // Rounded up, because 0.4 ms left would otherwise become a timeout of 0 and the loop
            // would spin until the probe is due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextProbe - Clock::now()).count();
            timeoutMs = static_cast<int>(std::max<long long>(0, left));
        } else if (probing) {
            timeoutMs = 50; // look again once the key has arrived or the silence ends
        }
        // The wake descriptor comes last so that it can be left out of the count when it could not
        // be created.
        pollfd waiters[3] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(waiters, m_wakeFd >= 0 ? 3 : 2, timeoutMs);
        // An interrupted poll falls through with all revents still 0, so it only passes the probe
        // check and loops.
        if (ready < 0 && errno != EINTR) {
            Log(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (waiters[1].revents != 0) {
            break;
        }
        if (m_resetPending.load()) {
            // Give the half packet time to leave before the reset overtakes it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Disconnecting with AF_UNSPEC aborts the connection with a reset; the descriptor stays.
            sockaddr unspecified{};
            unspecified.sa_family = AF_UNSPEC;
            ::connect(m_fd, &unspecified, sizeof unspecified);
            Log("connection reset");
            break;
        }
        if (probeDue && Clock::now() >= nextProbe) {
            SendProbe();
            nextProbe = Clock::now() + interval;
        } else if (!probeDue) {
            // Pushed ahead while probing is inactive, so the first probe comes a full interval
            // after activation. With a 10 s interval and a key arriving at 3 s, it goes out at
            // about 13 s.
            nextProbe = Clock::now() + interval;
        }
        // Hang-up and error conditions set revents too, so they go on to Receive, which reports
        // them.
        if (waiters[0].revents == 0) {
            continue;
        }
        std::string why;
        const long n = socketio::Receive(m_fd, chunk.data(), chunk.size(), why);
        if (n <= 0) {
            Log(n == 0 ? "client closed the connection" : "receive failed: " + why);
            break;
        }
        try {
            m_stream.Append(std::span(chunk.data(), static_cast<std::size_t>(n)));
            // One read may hold several packets or only part of one; complete ones are handled now
            // and the rest waits in m_stream for more bytes.
            while (auto packet = m_stream.Next()) {
                HandlePacket(*packet);
            }
        } catch (const std::exception& error) {
            // Also catches what the callbacks throw. An exception leaving the thread function
            // would end the whole process.
            Log(std::string("bad packet, connection closed: ") + error.what());
            break;
        }
    }
    {
        // The client sees the end now, although the descriptor stays open until the object is
        // destroyed. After a reset m_open is already false and nothing more is done to the socket.
        std::lock_guard lock(m_sendLock);
        if (m_open) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
        m_open = false;
    }
    {
        std::lock_guard lock(m_statsLock);
        m_stats.open = false;
    }
    // Must stay last: once it is true the server may drop this object, whose destructor then waits
    // only for the thread to return.
    m_finished = true;
}

} // namespace hall
