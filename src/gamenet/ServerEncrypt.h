#pragma once
// ServerEncrypt: the game server's side of the packet cipher, for the development server and tests.
// It takes the key from the client's first packet, deciphers with the client's send chain and
// enciphers its answers so that the client's Encrypt::CrevasseBuffer reads them.

#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCipher.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace hall {

/// The server side of one connection's cipher. Senders must not overlap; the receive thread may
/// decipher while a sender enciphers.
class ServerEncrypt final : public PacketCipher {
public:
    explicit ServerEncrypt(std::shared_ptr<const CipherProfile> profile);

    std::size_t InsertedBytesOnNextSend() const override { return 0; }
    /// Enciphers an answer; returns wDataSize (server packets carry no key).
    std::uint16_t EncryptBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) override;
    std::uint16_t EncryptBody(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> body) override;
    /// Deciphers a client packet. On the first one it takes the key from bytes 12-15 and removes them,
    /// so it returns wDataSize - 4; a first packet shorter than 16 bytes is a ProtocolError.
    std::uint16_t CrevasseBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) override;

    /// True once the client's key has arrived; answers sent before that use the initial key, which
    /// only a client that has not sent yet can read.
    bool HasClientKey() const;

    std::uint8_t SendRound() const { return m_sendRound; }
    std::uint8_t RecvRound() const { return m_recvRound; }
    std::uint32_t SendXorKey() const;
    std::uint32_t RecvXorKey() const { return m_recvXorKey; }
    std::uint32_t SendPacketCount() const { return m_sendPacketCount; }
    std::uint32_t RecvPacketCount() const { return m_recvPacketCount; }

private:
    std::uint16_t Send(std::span<std::uint8_t> buffer, std::uint16_t wDataSize, const std::uint8_t* body);

    std::shared_ptr<const CipherProfile> m_profile;
    std::uint8_t m_sendRound = 0;
    std::uint8_t m_recvRound = 0;
    std::uint32_t m_recvXorKey;
    std::uint32_t m_sendPacketCount = 0;
    std::uint32_t m_recvPacketCount = 0;

    // The client's key arrives on the receive thread and becomes the send key; this lock alone
    // orders that with a sender.
    mutable std::mutex m_sendKeyLock;
    std::uint32_t m_sendXorKey;
    bool m_hasClientKey = false;
};

} // namespace hall
