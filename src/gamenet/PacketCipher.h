#pragma once
// PacketCipher: one side of a connection's cipher, as the packet codec sees it. Encrypt is the
// client's side, ServerEncrypt the game server's.

#include <cstddef>
#include <cstdint>
#include <span>

namespace hall {

/// Enciphers outgoing and deciphers incoming packets in place, in the packet buffer.
class PacketCipher {
public:
    virtual ~PacketCipher() = default;

    /// Bytes the next EncryptBuffer inserts after the head (4 for the key on a client's first packet).
    virtual std::size_t InsertedBytesOnNextSend() const = 0;

    /// Enciphers the packet of `wDataSize` bytes (12-byte head, then body) at the start of `buffer`;
    /// fills cbCheckCode and wPacketSize and returns the number of bytes to send. `buffer` must hold
    /// wDataSize rounded up to whole words past offset 8, plus InsertedBytesOnNextSend().
    virtual std::uint16_t EncryptBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) = 0;

    /// EncryptBuffer of a packet whose head is already in `buffer` and whose body is read from
    /// `body` (the codec's path: it saves copying the body into the buffer first).
    virtual std::uint16_t EncryptBody(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> body) = 0;

    /// Deciphers a received packet of `wDataSize` bytes in place and returns the length of the
    /// deciphered packet (head and body). `buffer` must hold wDataSize rounded up to whole words.
    virtual std::uint16_t CrevasseBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) = 0;
};

} // namespace hall
