/*
 * Turns server bodies of the landlord game into structs. Five fixed-size bodies go through
 * record::FromBytes, driven by the layouts in the header. CMD_S_LandScore has a variable length,
 * so Read and GetBytes walk a ByteBuffer by hand and must keep the same field order.
 */
#include "protocol/games/CMD_DouDiZhu.h"

#include "gamenet/ByteBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace hall::CMD_DouDiZhu {

namespace {

/// A 2-byte length, then that many bytes, or only those that remain. Nothing left: an empty run.
Bytes ReadRun(ByteBuffer& buffer) {
    // A single leftover byte stays unread, so a following run also comes back empty.
    if (buffer.Remaining() < 2)
        return {};
    const std::uint16_t length = buffer.ReadUInt16();
    // A length of 20 with 5 bytes left reads 5. The minimum never exceeds length, so the cast
    // loses nothing.
    return buffer.ReadBytes(static_cast<std::uint16_t>(std::min<std::size_t>(length, buffer.Remaining())));
}

void WriteRun(ByteBuffer& buffer, const Bytes& run) {
    // Checked before the cast, which would turn 65536 into a length of 0 ahead of 65536 bytes.
    if (run.size() > 0xFFFF)
        throw std::invalid_argument("CMD_S_LandScore: a byte run of more than 65535 bytes");
    buffer.WriteUInt16(static_cast<std::uint16_t>(run.size()));
    buffer.WriteBytes(run);
}

} // namespace

CMD_S_StatusFree CMD_S_StatusFree::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_StatusFree>(bytes);
}
CMD_S_StatusScore CMD_S_StatusScore::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_StatusScore>(bytes);
}
CMD_S_StatusPlay CMD_S_StatusPlay::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_StatusPlay>(bytes);
}
CMD_S_SendAllCard CMD_S_SendAllCard::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_SendAllCard>(bytes);
}
CMD_S_GameEnd CMD_S_GameEnd::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_GameEnd>(bytes);
}

CMD_S_LandScore CMD_S_LandScore::Read(std::span<const std::uint8_t> bytes) {
    Bytes body(bytes.begin(), bytes.end());
    // Only grows the body: cutting it to 3 would lose the runs.
    if (body.size() < 3)
        body.resize(3); // a short head reads as zeros, like every short record
    ByteBuffer buffer(std::move(body));
    CMD_S_LandScore score;
    score.wLSUser = buffer.ReadUInt16();
    score.cbActionMask = buffer.ReadByte();
    score.cbCardData = ReadRun(buffer);
    score.cbBackCard = ReadRun(buffer);
    return score;
}

// With 17 cards and 3 back cards this gives 3 + 2 + 17 + 2 + 3 = 27 bytes.
Bytes CMD_S_LandScore::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteUInt16(wLSUser);
    buffer.WriteByte(cbActionMask);
    WriteRun(buffer, cbCardData);
    WriteRun(buffer, cbBackCard);
    return buffer.ToBytes();
}

} // namespace hall::CMD_DouDiZhu
