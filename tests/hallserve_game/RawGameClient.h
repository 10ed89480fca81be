/*
 * Lets a test speak to a game server on the loopback address one packet at a time. The constructor
 * connects, Send enciphers and writes a packet, and Next deciphers what NextRaw assembles by
 * feeding received chunks into the packet stream until a packet is complete. ReadBytes reads the
 * same socket but bypasses that stream: bytes it takes are lost to a later Next, and bytes already
 * buffered in the stream do not appear in its result.
 */
#pragma once
// A bare client of the game server for its tests: a blocking socket, the client cipher and the
// packet stream, without the host's connection layer.

#include "gamenet/CipherProfile.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketStream.h"
#include "gamenet/SocketIo.h"

#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace hall::gametest {

// The profile is loaded on the first call and then shared by every client in the process.
// HALL_SOURCE_DIR must be a string literal, as it is joined to the path at compile time.
inline std::shared_ptr<const CipherProfile> Profile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

class RawGameClient {
public:
    // The reason for a failed connect is dropped, so a test learns of it through Connected().
    explicit RawGameClient(int port) : m_cipher(Profile()) {
        std::string why;
        m_fd = socketio::ConnectIPv4("127.0.0.1", port, std::chrono::seconds(5), why);
    }
    ~RawGameClient() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool Connected() const { return m_fd >= 0; }

    // True only if the whole packet was written within five seconds.
    bool Send(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body = {}) {
        const std::vector<std::uint8_t> packet = PacketCodec::Encode(m_cipher, mainCmd, subCmd, body);
        std::size_t written = 0;
        std::string why;
        return socketio::WriteAll(m_fd, packet.data(), packet.size(), std::chrono::seconds(5), written,
                                  why) == socketio::WriteResult::Done;
    }

    /// The next whole raw packet (not deciphered), or nothing after the time-out or the stream's end.
    std::optional<std::vector<std::uint8_t>>
    NextRaw(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // Fixed once before the loop, so a server that trickles bytes cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // Asked before the socket, because one receive may bring several packets; waiting
            // first could time out with a packet already buffered.
            if (auto packet = m_stream.Next()) {
                return packet;
            }
            if (!ReadSome(deadline)) {
                return std::nullopt;
            }
        }
    }

    /// The next packet, deciphered.
    std::optional<DecodedPacket> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto raw = NextRaw(timeout);
        if (!raw) {
            return std::nullopt;
        }
        return PacketCodec::Decode(m_cipher, *raw);
    }

    /// Raw bytes as they arrive (for byte-level faults); empty at the end of the stream.
    std::vector<std::uint8_t> ReadBytes(std::size_t atLeast, std::chrono::milliseconds timeout,
                                        int* error = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::uint8_t> bytes;
        // The result may be longer than asked: with atLeast 3 and 10 bytes waiting, all 10 are
        // returned. It is shorter after a time-out or the stream's end.
        while (bytes.size() < atLeast) {
            pollfd waiter{m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The check on left must come first, since a negative time-out makes poll wait without
            // limit.
            if (left.count() <= 0 || ::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            std::uint8_t chunk[9000];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                // An orderly close stores 0 and a failed receive stores errno. A time-out leaves
                // *error untouched, so a caller can preset it to tell the cases apart.
                if (error) {
                    *error = n < 0 ? errno : 0;
                }
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // Counted in ReadSome alone; ReadBytes does not add to it.
    int reads = 0; ///< receives that returned data

private:
    // Time-out, close and error all give false, which NextRaw turns into an empty result.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        pollfd waiter{m_fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::uint8_t chunk[8192];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        ++reads;
        m_stream.Append(std::span(chunk, static_cast<std::size_t>(n)));
        return true;
    }

    int m_fd = -1;
    Encrypt m_cipher;
    PacketStream m_stream;
};

} // namespace hall::gametest
