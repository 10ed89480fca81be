/*
 * Looks up symbols for values a server sent and converts message bodies to and from bytes. The
 * Read functions hand the bytes to record::FromBytes, while each GetBytes writes its fields by
 * hand in layout order, so a change to a client body has to be made both there and in its
 * HALL_RECORD.
 */
#include "protocol/games/CMD_Shuihuzhuan.h"

#include "gamenet/ByteBuffer.h"

namespace hall::CMD_Shuihuzhuan {

std::string_view ImgText(int symbol) {
    if (symbol < 0 || static_cast<std::size_t>(symbol) >= C_IMG_TEXT.size())
        return {};
    return C_IMG_TEXT[static_cast<std::size_t>(symbol)];
}

std::uint8_t MaryImg(int stopIndex) {
    // Position 24 is the first one refused. The fallback 9 is also a real ring symbol, as at
    // position 0, so the result alone does not show that an index was out of range.
    if (stopIndex < 0 || static_cast<std::size_t>(stopIndex) >= C_MARY_IMG.size())
        return D_IMG_EXIT;
    return C_MARY_IMG[static_cast<std::size_t>(stopIndex)];
}

CMD_SC_GAME_SCENE CMD_SC_GAME_SCENE::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_GAME_SCENE>(bytes);
}
CMD_SC_MAIN_RESULT CMD_SC_MAIN_RESULT::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_MAIN_RESULT>(bytes);
}
CMD_SC_MARY_RESULT CMD_SC_MARY_RESULT::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_MARY_RESULT>(bytes);
}
CMD_SC_BIG_OR_SMA_RESULT CMD_SC_BIG_OR_SMA_RESULT::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_BIG_OR_SMA_RESULT>(bytes);
}

Bytes CMD_CS_CHIP::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteByte(byLine);
    buffer.WriteByte(byBetIndex);
    // The default two bytes complete the 4-byte body: 1 + 1 + 2.
    buffer.WriteBytes(bHelp1);
    return buffer.ToBytes();
}

Bytes CMD_CS_TIME_OR_GET::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteByte(bTime);
    buffer.WriteBytes(bHelp1);
    return buffer.ToBytes();
}

Bytes CMD_CS_BIG_OR_SMA::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteByte(byTime);
    buffer.WriteBytes(bHelp1);
    return buffer.ToBytes();
}

} // namespace hall::CMD_Shuihuzhuan
