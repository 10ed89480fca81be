#pragma once
// PacketStream: cuts whole packets out of a byte stream that arrives in pieces (the script socket
// client's reads), without deciphering them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hall {

/// Reassembles packets from stream pieces. Holds at most one partial packet plus the unread input.
class PacketStream {
public:
    /// Appends received bytes.
    void Append(std::span<const std::uint8_t> bytes);

    /// The next whole packet (wPacketSize bytes), or nothing until more bytes arrive. Throws
    /// ProtocolError when a head announces a bad size; the stream is then unusable.
    std::optional<std::vector<std::uint8_t>> Next();

    /// Bytes received and not yet returned.
    std::size_t Pending() const { return m_bytes.size() - m_start; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_start = 0;
};

} // namespace hall
