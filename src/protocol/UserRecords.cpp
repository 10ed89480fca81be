// The records that carry their own readers and writers instead of a plain layout conversion.

#include "gamenet/ByteBuffer.h"
#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"
#include "protocol/GlobalDef.h"

namespace hall {
namespace {

// Copies the span into a new vector, so the buffer reads from that copy and not from the caller's
// memory. Each call makes its own buffer starting at the first byte.
ByteBuffer ReaderOver(std::span<const std::uint8_t> bytes) {
    return ByteBuffer(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

namespace CommonType {

// Moves the caller's buffer forward by nine four-byte values, which lets tagUserInfoHead::Read
// carry on with the field after the score. The statements follow the wire order, so swapping two
// of them swaps the values without any error.
tagUserScore tagUserScore::Read(ByteBuffer& buffer) {
    tagUserScore score;
    score.lScore = buffer.ReadUInt32();
    score.lGameGold = buffer.ReadUInt32();
    score.lInsureScore = buffer.ReadUInt32();
    score.lWinCount = buffer.ReadUInt32();
    score.lLostCount = buffer.ReadUInt32();
    score.lDrawCount = buffer.ReadUInt32();
    score.lFleeCount = buffer.ReadUInt32();
    score.lExperience = buffer.ReadUInt32();
    score.lPrizes = buffer.ReadUInt32();
    return score;
}

tagUserScore tagUserScore::Read(std::span<const std::uint8_t> bytes) {
    ByteBuffer buffer = ReaderOver(bytes);
    // The argument is a ByteBuffer lvalue, so this picks the other overload and does not recurse.
    return Read(buffer);
}

} // namespace CommonType

namespace GlobalDef {

// No offset table backs this reader: the order and width of the calls are the layout. Counting
// ReadInt as four bytes, the fields before the score add up to 41 bytes, so the score covers bytes
// 41 to 76.
tagUserInfoHead tagUserInfoHead::Read(std::span<const std::uint8_t> bytes) {
    ByteBuffer buffer = ReaderOver(bytes);
    tagUserInfoHead head;
    head.wFaceID = buffer.ReadUInt16();
    head.dwUserID = buffer.ReadUInt32();
    head.dwGameID = buffer.ReadUInt32();
    head.dwGroupID = buffer.ReadUInt32();
    head.dwUserRight = buffer.ReadUInt32();
    head.lLoveliness = buffer.ReadInt();
    head.dwMasterRight = buffer.ReadUInt32();
    head.cbGender = buffer.ReadByte();
    head.cbMemberOrder = buffer.ReadByte();
    head.dwMemberOverDate = buffer.ReadUInt32();
    head.cbMasterOrder = buffer.ReadByte();
    head.wTableID = buffer.ReadUInt16();
    head.wChairID = buffer.ReadUInt16();
    head.cbUserStatus = buffer.ReadByte();
    head.cbMatchStep = buffer.ReadByte();
    head.cbMatchPlayNum = buffer.ReadByte();
    head.cbMatchOut = buffer.ReadByte();
    head.UserScoreInfo = tagUserScore::Read(buffer);
    head.dwCustomFaceVer = buffer.ReadUInt32();
    head.dwPropResidualTime = buffer.ReadUInt32s(PROPERTY_COUNT);
    return head;
}

} // namespace GlobalDef

namespace CMD_Game {

CMD_GR_UserScore CMD_GR_UserScore::Read(std::span<const std::uint8_t> bytes) {
    ByteBuffer buffer = ReaderOver(bytes);
    CMD_GR_UserScore score;
    score.lLoveliness = buffer.ReadUInt32();
    score.dwUserID = buffer.ReadUInt32();
    // Starts at byte 8, after the two values just read. Those reads have to come first: a body
    // under 8 bytes fails there, before subspan is asked for an offset past its end.
    score.UserScore = CommonType::tagUserScore::Read(bytes.subspan(8));
    return score;
}

Bytes CMD_GR_LogonByUserID::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteUInt32(dwPlazaVersion);
    buffer.WriteUInt32(dwProcessVersion);
    buffer.WriteUInt32(dwUserID);
    // WriteBytes counts UTF-16 code units and refuses a longer text without quoting it.
    buffer.WriteBytes(kTextChars, szPassWord);
    buffer.WriteBytes(kTextChars, szComputerID);
    // Two closing zero bytes, which Read below leaves unconsumed.
    buffer.WriteUInt16(0);
    return buffer.ToBytes();
}

CMD_GR_LogonByUserID CMD_GR_LogonByUserID::Read(std::span<const std::uint8_t> bytes) {
    ByteBuffer buffer = ReaderOver(bytes);
    CMD_GR_LogonByUserID logon;
    logon.dwPlazaVersion = buffer.ReadUInt32();
    logon.dwProcessVersion = buffer.ReadUInt32();
    logon.dwUserID = buffer.ReadUInt32();
    // ReadBytes takes bytes while kTextChars counts UTF-16 code units, hence the factor of two.
    logon.szPassWord = CommonFunctions::BytesToString(buffer.ReadBytes(kTextChars * 2), -1);
    logon.szComputerID = CommonFunctions::BytesToString(buffer.ReadBytes(kTextChars * 2), -1);
    return logon;
}

} // namespace CMD_Game
} // namespace hall
