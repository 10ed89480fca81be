/*
 * Both classes collect received bytes behind a start position and cut a packet once the size in
 * its head is fully covered. Cutting advances the start instead of moving the remaining bytes
 * down; Append does that in one class and Space in the other, which is why a view from
 * PacketReader::Next lasts only until the next Space. Bytes too few for a packet stay where they
 * are.
 */
#include "gamenet/PacketStream.h"

#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketHead.h"

#include <algorithm>
#include <cstring>

namespace hall {

void PacketStream::Append(std::span<const std::uint8_t> bytes) {
    // Drop what was handed out before growing, so the buffer stays near one packet plus one read.
    if (m_start > 0) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> PacketStream::Next() {
    const std::span<const std::uint8_t> pending(m_bytes.data() + m_start, m_bytes.size() - m_start);
    if (pending.size() < CMD_Info::kSize) {
        return std::nullopt;
    }
    const std::uint16_t size = PacketCodec::PeekSize(pending);
    // With a size of 100 and 60 bytes pending, nothing is consumed, and the next call reads the
    // same head again.
    if (pending.size() < size) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> packet(pending.begin(), pending.begin() + size);
    m_start += size;
    if (m_start == m_bytes.size()) {
        m_bytes.clear();
        m_start = 0;
    }
    return packet;
}

PacketReader::PacketReader() : m_bytes(std::make_unique<std::uint8_t[]>(kCapacity)) {}

std::span<std::uint8_t> PacketReader::Space() {
    if (m_start == m_end) {
        m_start = m_end = 0;
    } else if (kCapacity - m_end < GlobalDef::SOCKET_BUFFER) {
        // Less than one packet is pending, so this moves at most 8 KiB, once per buffer's worth.
        std::memmove(m_bytes.get(), m_bytes.get() + m_start, m_end - m_start);
        // The end moves first, while m_start still holds the distance: 60000 to 61000 becomes 0 to
        // 1000.
        m_end -= m_start;
        m_start = 0;
    }
    return {m_bytes.get() + m_end, kCapacity - m_end};
}

void PacketReader::Commit(std::size_t count) {
    // A count beyond the free space is cut down, so m_end cannot pass kCapacity.
    m_end += std::min(count, kCapacity - m_end);
}

std::span<const std::uint8_t> PacketReader::Next() {
    const std::size_t pending = m_end - m_start;
    if (pending < CMD_Info::kSize) {
        return {};
    }
    const std::uint8_t* first = m_bytes.get() + m_start;
    const std::uint16_t size = PacketCodec::PeekSize(std::span<const std::uint8_t>(first, pending));
    if (pending < size) {
        return {};
    }
    m_start += size;
    ++m_cut;
    return {first, size};
}

} // namespace hall
