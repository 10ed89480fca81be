/*
 * Keeps the two running key chains of a client connection and turns packets into wire bytes and
 * back. EncryptBuffer and EncryptBody both end in Send, which enciphers with the current send key
 * and stores the resulting key for the next packet; CrevasseBuffer does the same for receiving.
 * Packets must therefore pass through in wire order, each exactly once. The first send draws a
 * key, starts both chains from it and inserts it behind the head.
 */
#include "gamenet/Encrypt.h"

#include "gamenet/ByteOrder.h"
#include "gamenet/CipherPasses.h"
#include "gamenet/PacketHead.h"
#include "gamenet/Utf16.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <nettle/md5.h>
#include <random>
#include <stdexcept>

namespace hall {
namespace {

// The millisecond tick count XOR-ed with the four words of a random 128-bit identifier.
std::uint32_t DefaultSeed() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits of the tick, which wrap after about 49.7 days; the value is
    // just mixed into the seed, so a wrap does not matter.
    std::uint32_t seed = static_cast<std::uint32_t>(ms.count());
    std::random_device random;
    for (int word = 0; word < 4; ++word) {
        seed ^= static_cast<std::uint32_t>(random());
    }
    return seed;
}

} // namespace

Encrypt::Encrypt(std::shared_ptr<const CipherProfile> profile, SeedSource seedSource)
    : m_profile(std::move(profile)), m_seedSource(std::move(seedSource)) {
    if (!m_profile) {
        throw std::invalid_argument("Encrypt: no cipher profile");
    }
    // The first send replaces both keys, so these starting values matter only to a packet
    // deciphered before it.
    m_dwSendXorKey = m_profile->InitialXorKey();
    m_dwRecvXorKey = m_profile->InitialXorKey();
    g_dwPacketKey = m_profile->PacketKey();
}

std::uint32_t Encrypt::ChooseKey() const {
    // Only the low half of r goes further: 0x12345678 feeds 0x5678 to SeedRandMap.
    const std::uint32_t r = m_seedSource ? m_seedSource() : DefaultSeed();
    const std::uint32_t low = m_profile->SeedRandMap(static_cast<std::uint16_t>(r & 0xFFFF));
    // The high half comes from low >> 16, which is always 0, so only 16 bits of the key are fresh;
    // the peers expect exactly this key.
    const std::uint32_t high = m_profile->SeedRandMap(static_cast<std::uint16_t>(low >> 16));
    return ((high << 16) | low) ^ g_dwPacketKey;
}

std::uint16_t Encrypt::EncryptBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) {
    return Send(buffer, wDataSize, nullptr);
}

std::uint16_t Encrypt::EncryptBody(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> body) {
    // Tested before the cast to 16 bits: a body of 65524 bytes plus the 12-byte head makes 65536,
    // which would wrap to 0.
    if (body.size() > 0xFFFF - CMD_Head::kSize) {
        throw std::invalid_argument("EncryptBuffer: packet too large for its size field");
    }
    return Send(buffer, static_cast<std::uint16_t>(CMD_Head::kSize + body.size()), body.data());
}

std::uint16_t Encrypt::Send(std::span<std::uint8_t> buffer, std::uint16_t wDataSize,
                            const std::uint8_t* body) {
    const bool first = m_dwSendPacketCount == 0;
    cipher::CheckBuffer(buffer, wDataSize, first ? 4 : 0, "EncryptBuffer");
    // The key adds four bytes later, so 65531 is the largest first packet whose final size still
    // fits 16 bits. Throwing here, before any key or counter changes, leaves both chains as they
    // were.
    if (first && wDataSize > 0xFFFF - 4) {
        throw std::invalid_argument("EncryptBuffer: packet too large for its size field");
    }

    std::uint32_t key = m_dwSendXorKey;
    if (first) {
        key = ChooseKey();
        m_dwSendXorKey = key;
        // The receive key is set before the packet can leave, so the peer's first reply already
        // finds it.
        std::lock_guard lock(m_recvKeyLock);
        m_dwRecvXorKey = key;
    }
    const std::uint32_t running =
        cipher::EncipherPacket(*m_profile, buffer, wDataSize, m_cbSendRound, key, body);

    std::uint16_t size = wDataSize;
    if (first) {
        std::uint8_t* const data = buffer.data();
        // The key goes in after enciphering and so travels in plain. A 32-byte packet grows to 36:
        // the body moves up four bytes (memmove, as the ranges overlap), the key takes offsets 12
        // to 15, and the size field is rewritten to 36. m_dwSendXorKey must still hold the chosen
        // key here, so the running key is stored only afterwards.
        std::memmove(data + CMD_Head::kSize + 4, data + CMD_Head::kSize, wDataSize - CMD_Head::kSize);
        byteorder::StoreLe(data + CMD_Head::kSize, m_dwSendXorKey);
        size = static_cast<std::uint16_t>(wDataSize + 4);
        byteorder::StoreLe(data + 2, size);
    }
    m_dwSendXorKey = running;
    ++m_dwSendPacketCount;
    return size;
}

std::uint16_t Encrypt::CrevasseBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) {
    cipher::CheckBuffer(buffer, wDataSize, 0, "CrevasseBuffer");
    ++m_dwRecvPacketCount;
    // Held across the whole call because the key is read, used and replaced; a first send slipping
    // in between would have its new key overwritten.
    std::lock_guard lock(m_recvKeyLock);
    m_dwRecvXorKey = cipher::DecipherPacket(*m_profile, buffer, wDataSize, m_cbRecvRound, m_dwRecvXorKey);
    return wDataSize;
}

std::uint32_t Encrypt::RecvXorKey() const {
    std::lock_guard lock(m_recvKeyLock);
    return m_dwRecvXorKey;
}

// The offset is added before the lookup and wraps at 256: byte 0xFF at offset 3 reads entry 2. The
// offset then advances by 3.
std::uint8_t Encrypt::MapSendByte(std::uint8_t cbData) {
    const std::uint8_t result = m_profile->SendByteMap()[static_cast<std::uint8_t>(cbData + m_cbSendRound)];
    m_cbSendRound = static_cast<std::uint8_t>(m_cbSendRound + 3);
    return result;
}

// Mirror of MapSendByte: lookup first, then the offset is subtracted, so both ends must have
// stepped through the same number of bytes.
std::uint8_t Encrypt::MapRecvByte(std::uint8_t cbData) {
    const std::uint8_t result = static_cast<std::uint8_t>(m_profile->RecvByteMap()[cbData] - m_cbRecvRound);
    m_cbRecvRound = static_cast<std::uint8_t>(m_cbRecvRound + 3);
    return result;
}

std::string Encrypt::MD5Encrypt(std::string_view text) {
    const std::vector<std::uint8_t> utf16 = utf16::EncodeLe(text);
    // Sixteen UTF-16 units fill 32 bytes, so at least one zero always follows the text. The whole
    // block is hashed, which makes the digest differ from a plain MD5 of the text.
    std::array<std::uint8_t, 33> block{};
    if (utf16.size() > block.size()) {
        throw std::invalid_argument("MD5Encrypt: text longer than 16 characters");
    }
    std::copy(utf16.begin(), utf16.end(), block.begin());
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, block.size(), block.data());
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(2 * sizeof digest, '0');
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace hall
