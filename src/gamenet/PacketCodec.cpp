/*
 * Turns a command pair and a body into one enciphered packet, and a received packet back into head
 * and body. Outgoing data runs from Encode, which may compress, to EncodeFrame, which checks the
 * size, writes the head and lets the cipher fill in the rest. Incoming data is measured by
 * PeekSize, deciphered in a stack buffer by Decipher, then copied out by DecodeFrame or, if
 * flagged, inflated by Decode. The only lasting state is the caller's cipher, whose chains advance
 * with each packet, so sizes are checked before it is touched.
 */
#include "gamenet/PacketCodec.h"

#include "gamenet/Compress.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/ProtocolError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace hall {

std::vector<std::uint8_t> PacketCodec::Encode(PacketCipher& cipher, std::uint16_t wMainCmdID,
                                              std::uint16_t wSubCmdID, std::span<const std::uint8_t> body) {
    // Compression comes before the size check, so a body far above 8192 bytes can still be sent if
    // it shrinks enough. A 1023-byte body goes out plain with flag 0, a 1024-byte one compressed
    // with flag 1.
    if (body.size() >= kCompressThreshold) {
        // The compressed form goes out even when it is not shorter; the peers expect that.
        const std::vector<std::uint8_t> compressed = Compress::CompressBytes(body);
        return EncodeFrame(cipher, wMainCmdID, wSubCmdID, compressed, 1);
    }
    return EncodeFrame(cipher, wMainCmdID, wSubCmdID, body, 0);
}

std::vector<std::uint8_t> PacketCodec::EncodeFrame(PacketCipher& cipher, std::uint16_t wMainCmdID,
                                                   std::uint16_t wSubCmdID,
                                                   std::span<const std::uint8_t> wireBody,
                                                   std::uint8_t cbVersion) {
    // Asked before EncryptBody, which counts the packet as sent and so changes the answer. No
    // other send on this cipher may come between the two calls.
    const std::size_t inserted = cipher.InsertedBytesOnNextSend();
    const std::size_t limit = inserted > 0 ? kMaxFirstWireBody : kMaxWireBody;
    // Refusing here, before the cipher runs, keeps its chains in step with the peer, which will
    // never see this packet.
    if (wireBody.size() > limit) {
        throw PacketTooLargeError("packet body of " + std::to_string(wireBody.size()) +
                                  " bytes (after compression) exceeds " + std::to_string(limit) + " bytes");
    }
    const std::size_t dataSize = CMD_Head::kSize + wireBody.size();
    // Room for the pad of the last word and the inserted key. The cipher reads the body from where
    // it is and writes the enciphered bytes here, so nothing is copied twice.
    std::vector<std::uint8_t> packet(dataSize + std::max<std::size_t>(inserted, 3));
    CMD_Head head;
    head.CmdInfo.cbVersion = cbVersion;
    head.CommandInfo = {wMainCmdID, wSubCmdID};
    // The head must be in place before EncryptBody, which enciphers the command along with the
    // body and fills in the check code and size itself.
    head.Write(packet);
    const std::uint16_t size = cipher.EncryptBody(packet, wireBody);
    // Drops unused pad room. A 101-byte body on a later packet gets 113 + 3 = 116 bytes of room
    // and is cut to 113; a 100-byte body on a client's first packet gets 112 + 4 and keeps all
    // 116.
    packet.resize(size);
    return packet;
}

// Works on a packet that is still enciphered, since the size field travels in plain. It does not
// check that the rest of the packet has arrived; Decipher does that.
std::uint16_t PacketCodec::PeekSize(std::span<const std::uint8_t> head) {
    if (head.size() < CMD_Info::kSize) {
        throw ProtocolError(ProtocolErrorKind::Truncated,
                            "packet head of " + std::to_string(head.size()) + " bytes, 8 needed");
    }
    const std::uint16_t size = CMD_Info::Read(head).wPacketSize;
    if (size < CMD_Head::kSize) {
        throw ProtocolError(ProtocolErrorKind::SizeTooSmall,
                            "packet size " + std::to_string(size) + " below the 12-byte head");
    }
    if (size > GlobalDef::SOCKET_BUFFER) {
        throw ProtocolError(ProtocolErrorKind::SizeTooLarge,
                            "packet size " + std::to_string(size) + " above the 8192-byte buffer");
    }
    return size;
}

namespace {

using PacketBuffer = std::array<std::uint8_t, GlobalDef::SOCKET_BUFFER>;

/// Deciphers `packet` into `buffer` and reads its head; the wire body is buffer[kSize, length).
std::uint16_t Decipher(PacketCipher& cipher, std::span<const std::uint8_t> packet, PacketBuffer& buffer,
                       DecodedPacket& decoded) {
    const std::uint16_t size = PacketCodec::PeekSize(packet);
    if (packet.size() < size) {
        throw ProtocolError(ProtocolErrorKind::Truncated, "packet of " + std::to_string(packet.size()) +
                                                              " bytes, head announces " +
                                                              std::to_string(size));
    }
    // Copied because the cipher works in place and may need pad bytes past the end, while the
    // caller's span is read-only. Both size checks come first, so a refused packet does not
    // advance the receive chain.
    std::memcpy(buffer.data(), packet.data(), size);
    const std::uint16_t length = cipher.CrevasseBuffer(buffer, size);

    decoded.head = CMD_Head::Read(buffer);
    std::uint8_t sum = decoded.head.CmdInfo.cbCheckCode;
    // Starts at offset 8, so the command and body are summed but the version and size fields are
    // not. The sum wraps at 256: bytes adding up to 0x130 leave 0x30, and a check code of 0xD0
    // brings that to 0. A mismatch is recorded, not thrown.
    for (std::size_t i = CMD_Info::kSize; i < length; ++i) {
        sum = static_cast<std::uint8_t>(sum + buffer[i]);
    }
    decoded.checkCodeValid = sum == 0;
    return length;
}

} // namespace

DecodedPacket PacketCodec::DecodeFrame(PacketCipher& cipher, std::span<const std::uint8_t> packet) {
    // 8192 is a whole number of words past offset 8, so the pad rebuilt after any packet fits.
    PacketBuffer buffer;
    DecodedPacket decoded;
    const std::uint16_t length = Decipher(cipher, packet, buffer, decoded);
    decoded.body.assign(buffer.begin() + CMD_Head::kSize, buffer.begin() + length);
    return decoded;
}

// Any non-zero cbVersion counts as compressed. If inflating throws, the cipher has already
// consumed the packet, so the same bytes must not be decoded again with it.
DecodedPacket PacketCodec::Decode(PacketCipher& cipher, std::span<const std::uint8_t> packet) {
    PacketBuffer buffer;
    DecodedPacket decoded;
    const std::uint16_t length = Decipher(cipher, packet, buffer, decoded);
    const std::span<const std::uint8_t> wireBody(buffer.data() + CMD_Head::kSize, length - CMD_Head::kSize);
    // A compressed body is inflated from the deciphered packet, without a copy of its own.
    if (decoded.head.CmdInfo.cbVersion != 0)
        decoded.body = InflateBody(wireBody);
    else
        decoded.body.assign(wireBody.begin(), wireBody.end());
    return decoded;
}

// Callers thus see one exception type for bad packets, with the kind telling an oversized body
// from a damaged one. Other exceptions, such as std::bad_alloc, pass through unchanged.
std::vector<std::uint8_t> PacketCodec::InflateBody(std::span<const std::uint8_t> wireBody) {
    try {
        return Compress::DecompressBytes(wireBody, kMaxInflatedBody);
    } catch (const InflateError& error) {
        throw ProtocolError(error.TooLarge() ? ProtocolErrorKind::InflateTooLarge
                                             : ProtocolErrorKind::BadInflate,
                            std::string("compressed packet body: ") + error.what());
    }
}

} // namespace hall
