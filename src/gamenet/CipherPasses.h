#pragma once
// The two layers of the packet cipher, shared by the client and the server side: byte substitution
// with a moving offset and the XOR key chain over 32-bit words from offset 8.

#include "gamenet/CipherProfile.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace hall::cipher {

/// Bytes from offset 8 up to the next whole word after `wDataSize`: the enciphered region.
inline std::size_t PaddedSize(std::size_t wDataSize) {
    return 8 + (wDataSize - 8 + 3) / 4 * 4;
}

/// Substitutes, sums and XOR-enciphers a packet of `wDataSize` bytes, filling cbCheckCode and
/// wPacketSize (= wDataSize). The head is in `buffer`; the body is read from `body` (or from the
/// buffer when null) and written enciphered to the buffer from offset 12, the last word's pad
/// included. Advances `round` and returns the running key after the last word.
std::uint32_t EncipherPacket(const CipherProfile& profile, std::span<std::uint8_t> buffer,
                             std::uint16_t wDataSize, std::uint8_t& round, std::uint32_t key,
                             const std::uint8_t* body = nullptr);

/// XOR-deciphers (rebuilding the pad bytes the sender did not send) and un-substitutes a packet of
/// `wDataSize` bytes in place. Advances `round` and returns the receive key after the last word.
std::uint32_t DecipherPacket(const CipherProfile& profile, std::span<std::uint8_t> buffer,
                             std::uint16_t wDataSize, std::uint8_t& round, std::uint32_t key);

/// Throws std::invalid_argument unless `buffer` can hold the enciphered region of `wDataSize` bytes
/// plus `extra`, and wDataSize is at least a head.
void CheckBuffer(std::span<const std::uint8_t> buffer, std::size_t wDataSize, std::size_t extra,
                 const char* operation);

} // namespace hall::cipher
