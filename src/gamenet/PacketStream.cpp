#include "gamenet/PacketStream.h"

#include "gamenet/PacketCodec.h"
#include "gamenet/PacketHead.h"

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

} // namespace hall
