#pragma once
// PacketCodec: (main, sub, body) to wire bytes and back, with compression of large bodies and the
// connection's cipher. Used unchanged by the game-server connections and the script socket client.

#include "gamenet/PacketCipher.h"
#include "gamenet/PacketHead.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hall {

/// A packet taken apart: its head (as deciphered) and its body (inflated when it was flagged).
struct DecodedPacket {
    CMD_Head head;
    std::vector<std::uint8_t> body;
    /// Whether the 8-bit sum of the plain command, wire body and cbCheckCode is 0. The client does
    /// not act on it; a server may.
    bool checkCodeValid = false;

    std::uint16_t MainCmd() const { return head.CommandInfo.wMainCmdID; }
    std::uint16_t SubCmd() const { return head.CommandInfo.wSubCmdID; }
};

/// Encoder and decoder of packets. Stateless: the state is the connection's PacketCipher.
class PacketCodec {
public:
    PacketCodec() = delete;

    /// Bodies of this many bytes or more are sent compressed.
    static constexpr std::size_t kCompressThreshold = 1024;
    /// Largest body after compression (12-byte head + body within the 8192-byte packet buffer).
    static constexpr std::size_t kMaxWireBody = 8192 - CMD_Head::kSize;
    /// Largest body on a client's first packet, which also carries the key. The peers hold this
    /// bound, 16 bytes below kMaxWireBody, so we keep it.
    static constexpr std::size_t kMaxFirstWireBody = 8164;
    /// Largest inflated body accepted from a peer.
    static constexpr std::size_t kMaxInflatedBody = std::size_t{4} << 20;

    /// Builds the bytes to send: compresses a body of 1024 bytes or more, frames and enciphers it.
    /// Throws PacketTooLargeError when the (compressed) body does not fit; the cipher is then
    /// unchanged and nothing should be sent. Callers serialise sends on one cipher.
    static std::vector<std::uint8_t> Encode(PacketCipher& cipher, std::uint16_t wMainCmdID,
                                            std::uint16_t wSubCmdID, std::span<const std::uint8_t> body);

    /// Frames and enciphers a body already in wire form, with `cbVersion` as its compression flag.
    static std::vector<std::uint8_t> EncodeFrame(PacketCipher& cipher, std::uint16_t wMainCmdID,
                                                 std::uint16_t wSubCmdID,
                                                 std::span<const std::uint8_t> wireBody,
                                                 std::uint8_t cbVersion);

    /// The whole packet length announced by a head, from its first 8 bytes (`head` must hold at
    /// least 8). Throws ProtocolError for a size below 12 or above 8192.
    static std::uint16_t PeekSize(std::span<const std::uint8_t> head);

    /// Deciphers one whole packet (`packet` holds at least wPacketSize bytes; extra bytes are not
    /// read) and inflates its body when flagged. Throws ProtocolError for a bad size, too few bytes,
    /// a flagged body that does not inflate or inflates past 4 MiB; nothing of such a packet is
    /// returned. The cipher's receive chain has consumed the packet unless the size was refused.
    static DecodedPacket Decode(PacketCipher& cipher, std::span<const std::uint8_t> packet);

    /// Decode without inflating: the body as it travelled, whatever cbVersion says.
    static DecodedPacket DecodeFrame(PacketCipher& cipher, std::span<const std::uint8_t> packet);

    /// Inflates a flagged body within kMaxInflatedBody; ProtocolError when it cannot.
    static std::vector<std::uint8_t> InflateBody(std::span<const std::uint8_t> wireBody);
};

} // namespace hall
