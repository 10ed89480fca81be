#pragma once
// PacketStream and PacketReader: cut whole packets out of a byte stream that arrives in pieces,
// without deciphering them. PacketStream hands out copies; PacketReader is the fixed receive buffer
// of a connection's receive loop and hands out views.

#include "gamenet/PacketHead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

/// The receive buffer of a game-server connection: a read fills its free space with whatever the
/// socket holds, and whole packets are cut out of it as views, so one system call serves every
/// packet that arrived together. Sizes are checked as soon as a head is complete.
class PacketReader {
public:
    /// Room for many packets per read; at least one largest packet is always free after compaction.
    static constexpr std::size_t kCapacity = 64 * 1024;

    PacketReader();

    /// Free space at the end for the next read. Call only after Next() returned nothing: the
    /// pending bytes then form less than one packet, and moving them down leaves at least
    /// kCapacity - 8192 bytes free.
    std::span<std::uint8_t> Space();
    /// Makes `count` bytes written into Space() pending.
    void Commit(std::size_t count);

    /// The next whole packet (wPacketSize bytes, a view valid until the next Space()), or an empty
    /// span until more bytes arrive. Throws ProtocolError when a complete head announces a size
    /// outside 12-8192; nothing more can be cut then.
    std::span<const std::uint8_t> Next();

    /// Bytes received and not yet cut out.
    std::size_t Pending() const { return m_end - m_start; }
    /// Whether the pending bytes hold a complete head (a packet whose body is still short).
    bool HeadPending() const { return Pending() >= CMD_Info::kSize; }
    /// Packets cut out so far; names the packet that is pending.
    std::uint64_t PacketsCut() const { return m_cut; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::uint64_t m_cut = 0;
};

} // namespace hall
