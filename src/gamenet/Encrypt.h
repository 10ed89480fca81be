#pragma once
// Encrypt: the client's cipher state of one connection. The first packet it enciphers chooses a fresh
// key and carries it in plain; from then on the send and receive chains run on their own.

#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCipher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace hall {

/// The client side of the packet cipher. Senders must not overlap (the connection's send lock);
/// the receive thread may decipher at the same time as a sender enciphers.
class Encrypt final : public PacketCipher {
public:
    /// Gives the 32-bit value the fresh key is made from; by default the millisecond tick XOR-ed with
    /// the four words of a random 128-bit identifier.
    using SeedSource = std::function<std::uint32_t()>;

    explicit Encrypt(std::shared_ptr<const CipherProfile> profile, SeedSource seedSource = {});

    std::size_t InsertedBytesOnNextSend() const override { return m_dwSendPacketCount == 0 ? 4 : 0; }
    std::uint16_t EncryptBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) override;
    std::uint16_t EncryptBody(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> body) override;
    std::uint16_t CrevasseBuffer(std::span<std::uint8_t> buffer, std::uint16_t wDataSize) override;

    /// MD5 of the text's UTF-16LE bytes in a zero-filled 33-byte block, as 32 lowercase hexadecimal
    /// digits. Throws std::invalid_argument for a text of more than 16 UTF-16 units.
    static std::string MD5Encrypt(std::string_view text);

    /// The 16-bit key step of the profile.
    std::uint16_t SeedRandMap(std::uint16_t wSeed) const { return m_profile->SeedRandMap(wSeed); }
    /// One substitution step of each direction (advance the offsets as a packet byte would).
    std::uint8_t MapSendByte(std::uint8_t cbData);
    std::uint8_t MapRecvByte(std::uint8_t cbData);

    // State, for the server side's tests and diagnostics. Never log the keys.
    std::uint8_t SendRound() const { return m_cbSendRound; }
    std::uint8_t RecvRound() const { return m_cbRecvRound; }
    std::uint32_t SendXorKey() const { return m_dwSendXorKey; }
    std::uint32_t RecvXorKey() const;
    std::uint32_t SendPacketCount() const { return m_dwSendPacketCount; }
    std::uint32_t RecvPacketCount() const { return m_dwRecvPacketCount; }

private:
    std::uint32_t ChooseKey() const;
    std::uint16_t Send(std::span<std::uint8_t> buffer, std::uint16_t wDataSize, const std::uint8_t* body);

    std::shared_ptr<const CipherProfile> m_profile;
    SeedSource m_seedSource;
    std::uint8_t m_cbSendRound = 0;
    std::uint8_t m_cbRecvRound = 0;
    std::uint32_t m_dwSendXorKey;
    std::uint32_t m_dwSendPacketCount = 0;
    std::uint32_t m_dwRecvPacketCount = 0;
    std::uint32_t g_dwPacketKey;

    // The first EncryptBuffer (a sender) sets the receive key that CrevasseBuffer (the receive
    // thread) reads and replaces; this lock alone orders the two, and is never held across I/O.
    mutable std::mutex m_recvKeyLock;
    std::uint32_t m_dwRecvXorKey;
};

} // namespace hall
