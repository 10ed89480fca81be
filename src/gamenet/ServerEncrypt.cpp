/*
 * Keeps one cipher chain per direction, each with its own round, key and packet count, both
 * starting from the profile's initial key. The key left by one packet goes into the next, so
 * packets must be passed in stream order. The first received packet links the chains: the key it
 * carries replaces both keys, while the rounds stay as they are.
 */
#include "gamenet/ServerEncrypt.h"

#include "gamenet/ByteOrder.h"
#include "gamenet/CipherPasses.h"
#include "gamenet/PacketHead.h"
#include "gamenet/ProtocolError.h"

#include <cstring>
#include <stdexcept>

namespace hall {

ServerEncrypt::ServerEncrypt(std::shared_ptr<const CipherProfile> profile) : m_profile(std::move(profile)) {
    if (!m_profile) {
        throw std::invalid_argument("ServerEncrypt: no cipher profile");
    }
    m_recvXorKey = m_profile->InitialXorKey();
    m_sendXorKey = m_profile->InitialXorKey();
}

std::uint16_t ServerEncrypt::EncryptBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) {
    return Send(buffer, wDataSize, nullptr);
}

std::uint16_t ServerEncrypt::EncryptBody(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> body) {
    // The size field has 16 bits, so after the 12-byte head a body may have at most 65523 bytes;
    // the cast below relies on this.
    if (body.size() > 0xFFFF - CMD_Head::kSize) {
        throw std::invalid_argument("EncryptBuffer: packet too large for its size field");
    }
    return Send(buffer, static_cast<std::uint16_t>(CMD_Head::kSize + body.size()), body.data());
}

std::uint16_t ServerEncrypt::Send(std::span<std::uint8_t> buffer, std::uint16_t wDataSize,
                                  const std::uint8_t* body) {
    cipher::CheckBuffer(buffer, wDataSize, 0, "EncryptBuffer");
    // Held for the whole packet, so a client key arriving meanwhile is stored after this result
    // and not overwritten by it.
    std::lock_guard lock(m_sendKeyLock);
    m_sendXorKey = cipher::EncipherPacket(*m_profile, buffer, wDataSize, m_sendRound, m_sendXorKey, body);
    ++m_sendPacketCount;
    return wDataSize;
}

std::uint16_t ServerEncrypt::CrevasseBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) {
    cipher::CheckBuffer(buffer, wDataSize, 0, "CrevasseBuffer");
    if (m_recvPacketCount == 0) {
        if (wDataSize < CMD_Head::kSize + 4) {
            throw ProtocolError(ProtocolErrorKind::MissingKey,
                                "first packet of " + std::to_string(wDataSize) + " bytes carries no key");
        }
        std::uint8_t* const data = buffer.data();
        // Read before the move below, which writes over these bytes. With wDataSize 20, bytes
        // 16-19 move to 12 and the size becomes 16.
        const std::uint32_t key = byteorder::LoadLe<std::uint32_t>(data + CMD_Head::kSize);
        std::memmove(data + CMD_Head::kSize, data + CMD_Head::kSize + 4, wDataSize - CMD_Head::kSize - 4);
        wDataSize = static_cast<std::uint16_t>(wDataSize - 4);
        m_recvXorKey = key;
        // The client set its receive key to this key when it sent; its receive offset ran on.
        std::lock_guard lock(m_sendKeyLock);
        m_sendXorKey = key;
        m_hasClientKey = true;
    }
    // Counted before deciphering, so an exception there does not make the next packet give up four
    // bytes as a key.
    ++m_recvPacketCount;
    m_recvXorKey = cipher::DecipherPacket(*m_profile, buffer, wDataSize, m_recvRound, m_recvXorKey);
    return wDataSize;
}

bool ServerEncrypt::HasClientKey() const {
    std::lock_guard lock(m_sendKeyLock);
    return m_hasClientKey;
}

std::uint32_t ServerEncrypt::SendXorKey() const {
    std::lock_guard lock(m_sendKeyLock);
    return m_sendXorKey;
}

} // namespace hall
