/*
 * Gives the numbers and fixed-size records exchanged on the channel. In memory a record is a plain
 * struct whose arrays are vectors; its HALL_RECORD entry states the packing, the total size and
 * the offset of the fields in the byte form. Content of varying length sits in an array of fixed
 * length, often with a size field after it. The user record is nested whole in the chat and user
 * event records, so its 292 bytes fix the offsets of what follows there. The assertion at the end
 * checks the layouts at compile time, so members, offsets and totals have to change together.
 */
#pragma once
// The frame channel between the hall and a running game: message identifiers, logon and room answers,
// property types and the records that carry users, chat, system and scene messages.

#include "protocol/GlobalDef.h"
#include "protocol/RecordLayout.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hall::NetWorkTypes_cl {

inline constexpr int C_CORE_TIME = 8;
// The same number as the 1024-byte content arrays below, but those layouts spell it as a literal,
// so changing this constant does not resize them.
inline constexpr int C_MAX_CHAR = 1024;
// Equals the length of dataBytes in NetWorkDllMessage_st, which also uses a literal; the two have
// to be kept in step by hand.
inline constexpr int C_IN_OUT_BUFFER_SIZE = 2048;

// Main message types.
inline constexpr std::uint16_t C_MAIN_CMD_ID_CORE = 0;
// The main type selects the family, and the sub identifier is read within it. The two lists below
// number the frame messages.
inline constexpr std::uint16_t C_MAIN_CMD_ID_FRAME = 1;
inline constexpr std::uint16_t C_MAIN_CMD_ID_GAME = 2;

// Frame messages sent to the game.
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_USER_CHAT_MESSAGE = 0;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_SYSTEM_MESSAGE = 1;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_BUGLE_MESSAGE = 2;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_LOOKON_CHANGED = 3;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EVENT_USER_ENTER = 4;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EVENT_USER_LEAVE = 5;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EVENT_USER_SCORE = 6;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EVENT_USER_STATUS = 7;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EVENT_PRESEND = 8;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_SCENE_MESSAGE = 9;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_RESET_MESSAGE = 10;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_GAME_MESSAGE = 11;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_SOUND_MESSAGE = 12;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_LOGON_MESSAGE = 13;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_ENTERROOM_MESSAGE = 14;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_LOOKON_MESSAGE = 15;
inline constexpr std::uint16_t C_FRAME_SEND_SUB_CMD_ID_EXIT_MESSAGE = 16;

// Frame messages received from the game.
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_USER_READY = 0;
// The received list starts again at 0, so a sub identifier means something only together with its
// direction: 7 is a user status event when sent to the game and a user chat when received from it.
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_GAME_UP = 1;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_SETFULLSCREEN = 2;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_CANCLE_FULLSCREEN = 3;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_RETURN = 4;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_SOUND = 5;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_CLICK = 6;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_USER_CHAT = 7;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_GAMEWINDOW_HIDE = 8;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_GAMEWINDOW_SHOW = 9;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_CLOSE_WINDOW = 10;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_GETFOCUS = 11;
inline constexpr std::uint16_t C_FRAME_RECV_SUB_CMD_ID_LOSEFOCUS = 12;

// Property types.
inline constexpr std::uint8_t PROP_NULL = 0;
// The types run from 0 to 9 without gaps, so each value is also its index in g_PropTypeList.
// PROP_NOPROP is 101, outside that range, and cannot be mistaken for one of them.
inline constexpr std::uint8_t PROP_MEMBER_1 = 1;
inline constexpr std::uint8_t PROP_MEMBER_2 = 2;
inline constexpr std::uint8_t PROP_BIGBUGLE = 3;
inline constexpr std::uint8_t PROP_BUGLE = 4;
inline constexpr std::uint8_t PROP_MATCHRELIFE = 5;
inline constexpr std::uint8_t PROP_CHANAGENAME = 6;
inline constexpr std::uint8_t PROP_CHANAGESEX = 7;
inline constexpr std::uint8_t PROP_KICK = 8;
inline constexpr std::uint8_t PROP_SHELL = 9;
using GlobalDef::GROUP_LEN;
using GlobalDef::NAME_LEN;
using GlobalDef::PROP_NOPROP;
using GlobalDef::PROPERTY_COUNT;
using GlobalDef::UNDER_WRITE_LEN;

/// The ten property types in order.
inline constexpr std::array<std::uint8_t, 10> g_PropTypeList{
    PROP_NULL,        PROP_MEMBER_1,    PROP_MEMBER_2,   PROP_BIGBUGLE, PROP_BUGLE,
    PROP_MATCHRELIFE, PROP_CHANAGENAME, PROP_CHANAGESEX, PROP_KICK,     PROP_SHELL};

// An unscoped enum with a fixed 32-bit type: values convert to integers without a cast, and the
// names land directly in the namespace, hence the prefix. Success and failure cannot be told by
// even and odd numbers, since 14 to 19 and 26 to 28 do not follow such a pairing.
enum LogonRespond_en : std::int32_t {
    E_LOGON_RESPOND_SUCCESS_TO_CONNECT = 10,
    E_LOGON_RESPOND_FAIL_TO_CONNECT = 11,
    E_LOGON_RESPOND_SUCCESS_TO_LOGON = 12,
    E_LOGON_RESPOND_FAIL_TO_LOGON = 13,
    E_LOGON_RESPOND_NEED_UPDATE = 14,
    E_LOGON_RESPOND_REQUEST_GAME_PLAZA_VERSION = 15,
    E_LOGON_RESPOND_ACCOUNT_AVAILABLE = 16,
    E_LOGON_RESPOND_ACCOUNT_UNAVAILABLE = 17,
    E_LOGON_RESPOND_NICKNAME_AVAILABLE = 18,
    E_LOGON_RESPOND_NICKNAME_UNAVAILABLE = 19,
    E_LOGON_RESPOND_SUCCESS_TO_REGISTER = 20,
    E_LOGON_RESPOND_FAIL_TO_REGISTER = 21,
    E_LOGON_RESPOND_SUCCESS_TO_DOLE = 22,
    E_LOGON_RESPOND_FAIL_TO_DOLE = 23,
    E_LOGON_RESPOND_SUCCESS_TO_QUERY_USER = 24,
    E_LOGON_RESPOND_FAIL_TO_QUERY_USER = 25,
    E_LOGON_RESPOND_ATTENTIVE_USER_LOGON = 26,
    E_LOGON_RESPOND_ATTENTIVE_USER_SIT = 27,
    E_LOGON_RESPOND_ATTENTIVE_USER_LEAVE = 28,
};

// The range 20 to 28 overlaps LogonRespond_en: 20 is a successful room entry here and a successful
// registration there. A bare number therefore has to be kept with the kind of answer it came from.
enum RoomRespond_en : std::int32_t {
    E_ROOM_RESPOND_SUCCESS_TO_ENTER = 20,
    E_ROOM_RESPOND_FAIL_TO_ENTER = 21,
    E_ROOM_RESPOND_FAIL_TO_CONNECT = 22,
    E_ROOM_RESPOND_SUCCESS_TO_SIT = 23,
    E_ROOM_RESPOND_FAIL_TO_SIT = 24,
    E_ROOM_RESPOND_UPDATE_ROOM_ONLINE = 25,
    E_ROOM_RESPOND_SUCCESS_TO_QUERY_NICK_NAME = 26,
    E_ROOM_RESPOND_FAIL_TO_QUERY_NICK_NAME = 27,
    E_ROOM_RESPOND_SUCCESS_TO_TRANSFER_GOLD = 28,
    E_ROOM_RESPOND_FAIL_TO_TRANSFER_GOLD = 29,
};

using Bytes = std::vector<std::uint8_t>;

// Three 16-bit fields without gaps, 6 bytes in all. dataSize can express at most 65535.
struct NetWorkBytesHeader_st {
    std::uint16_t mainMessageTypeId = 0;
    std::uint16_t subMessageTypeId = 0;
    std::uint16_t dataSize = 0;

    HALL_RECORD(NetWorkBytesHeader_st, Packed, 6, HALL_FIELD(mainMessageTypeId, 0),
                HALL_FIELD(subMessageTypeId, 2), HALL_FIELD(dataSize, 4))
};

// The array takes 2048 bytes in the layout whatever amount is in use, so dataSize sits at offset
// 2048 and the total is 2048 + 4 = 2052.
struct NetWorkDllMessage_st {
    Bytes dataBytes;
    std::int32_t dataSize = 0;

    HALL_RECORD(NetWorkDllMessage_st, Packed, 2052, HALL_ARRAY(dataBytes, 2048, 0),
                HALL_FIELD(dataSize, 2048))
};

// Has the same fields and offsets as NetWorkBytesHeader_st but is a separate type: the two do not
// convert to each other, and a change to one does not reach the other.
struct frameMessageTypeId {
    std::uint16_t mainMessageTypeId = 0;
    std::uint16_t subMessageTypeId = 0;
    std::uint16_t dataSize = 0;

    HALL_RECORD(frameMessageTypeId, Packed, 6, HALL_FIELD(mainMessageTypeId, 0),
                HALL_FIELD(subMessageTypeId, 2), HALL_FIELD(dataSize, 4))
};

/// A user as the frame channel carries it. Each UTF-16LE text array is followed by its size.
struct CSharpUserData_st {
    // Two bytes followed by two of padding, because the aligned layout puts the next 32-bit field
    // at offset 4.
    std::uint16_t wFaceID = 0;
    std::int32_t dwCustomFaceVer = 0;
    std::int32_t dwUserID = 0;
    // The group comes before the game identifier here, while tagUserInfoHead has them the other
    // way round, so the two records are to be copied by name, not as a block. The identifiers are
    // also signed here and unsigned there: 3000000000 would appear as -1294967296.
    std::int32_t dwGroupID = 0;
    std::int32_t dwGameID = 0;
    std::int32_t dwUserRight = 0;
    std::int32_t lLoveliness = 0;
    std::int32_t dwMasterRight = 0;
    // 32 bytes in the layout, which is room for 16 UTF-16 code units, not 32 characters. The same
    // holds for szName and szGroupName.
    Bytes szAccounts;
    std::int16_t szAccountsSize = 0;
    Bytes szName;
    std::int16_t szNameSize = 0;
    Bytes szGroupName;
    std::int16_t szGroupNameSize = 0;
    // 62 bytes, or 31 UTF-16 code units, running from offset 134 to 196 where its size follows.
    Bytes szUnderWrite;
    std::int16_t szUnderWriteSize = 0;
    std::uint8_t cbGender = 0;
    std::uint8_t cbMemberOrder = 0;
    std::int32_t dwMemberOverDate = 0;
    // One byte at offset 204; three bytes of padding follow so that lInsureScore starts at 208.
    std::uint8_t cbMasterOrder = 0;
    std::int32_t lInsureScore = 0;
    std::int32_t lGameGold = 0;
    std::int32_t lPrizes = 0;
    std::int32_t lScore = 0;
    std::int32_t lWinCount = 0;
    std::int32_t lLostCount = 0;
    std::int32_t lDrawCount = 0;
    std::int32_t lFleeCount = 0;
    std::int32_t lExperience = 0;
    std::uint16_t wTableID = 0;
    std::uint16_t wChairID = 0;
    std::uint8_t cbUserStatus = 0;
    std::uint8_t cbWinCount = 0;
    std::uint8_t cbRelifeCount = 0;
    std::uint8_t cbCompanion = 0;
    // Ten 32-bit values take 40 bytes from offset 252 and end at 292. That is a multiple of 4, so
    // the record needs no padding at its end.
    std::vector<std::int32_t> dwPropResidualTime;

    // Offsets are written out, so a field inserted in the middle shifts every later offset, the
    // total, and the records that nest this one.
    HALL_RECORD(CSharpUserData_st, Aligned, 292, HALL_FIELD(wFaceID, 0), HALL_FIELD(dwCustomFaceVer, 4),
                HALL_FIELD(dwUserID, 8), HALL_FIELD(dwGroupID, 12), HALL_FIELD(dwGameID, 16),
                HALL_FIELD(dwUserRight, 20), HALL_FIELD(lLoveliness, 24), HALL_FIELD(dwMasterRight, 28),
                HALL_ARRAY(szAccounts, 32, 32), HALL_FIELD(szAccountsSize, 64), HALL_ARRAY(szName, 32, 66),
                HALL_FIELD(szNameSize, 98), HALL_ARRAY(szGroupName, 32, 100),
                HALL_FIELD(szGroupNameSize, 132), HALL_ARRAY(szUnderWrite, 62, 134),
                HALL_FIELD(szUnderWriteSize, 196), HALL_FIELD(cbGender, 198), HALL_FIELD(cbMemberOrder, 199),
                HALL_FIELD(dwMemberOverDate, 200), HALL_FIELD(cbMasterOrder, 204),
                HALL_FIELD(lInsureScore, 208), HALL_FIELD(lGameGold, 212), HALL_FIELD(lPrizes, 216),
                HALL_FIELD(lScore, 220), HALL_FIELD(lWinCount, 224), HALL_FIELD(lLostCount, 228),
                HALL_FIELD(lDrawCount, 232), HALL_FIELD(lFleeCount, 236), HALL_FIELD(lExperience, 240),
                HALL_FIELD(wTableID, 244), HALL_FIELD(wChairID, 246), HALL_FIELD(cbUserStatus, 248),
                HALL_FIELD(cbWinCount, 249), HALL_FIELD(cbRelifeCount, 250), HALL_FIELD(cbCompanion, 251),
                HALL_ARRAY(dwPropResidualTime, 10, 252))
};

// The nested user fills the first 292 bytes, the text the next 1024, which puts the colour at 1316
// and the end at 1320.
struct CSharpUserChatMessage_st {
    CSharpUserData_st userData;
    Bytes byChatMessage;
    std::uint32_t crColor = 0;

    HALL_RECORD(CSharpUserChatMessage_st, Packed, 1320, HALL_FIELD(userData, 0),
                HALL_ARRAY(byChatMessage, 1024, 292), HALL_FIELD(crColor, 1316))
};

// 2 + 1024 + 2 = 1028 bytes. The length follows the content, so it is found at the fixed offset
// 1026 and not right after the used part.
struct CSharpSystemMessage_st {
    std::uint16_t wMessageType = 0;
    Bytes byContent;
    std::uint16_t wMessageLength = 0;

    HALL_RECORD(CSharpSystemMessage_st, Packed, 1028, HALL_FIELD(wMessageType, 0),
                HALL_ARRAY(byContent, 1024, 2), HALL_FIELD(wMessageLength, 1026))
};

// The byte arrays need no alignment and start at 1 and 1025. They end at 2049, so one byte of
// padding precedes the 16-bit length at 2050; a packed layout would lose it and shift the length.
struct CSharpBugleMessage_st {
    std::uint8_t bBigBugle = 0;
    Bytes bySendUserName;
    Bytes byContent;
    std::uint16_t wMessageLength = 0;

    HALL_RECORD(CSharpBugleMessage_st, Aligned, 2052, HALL_FIELD(bBigBugle, 0),
                HALL_ARRAY(bySendUserName, 1024, 1), HALL_ARRAY(byContent, 1024, 1025),
                HALL_FIELD(wMessageLength, 2050))
};

// One flag byte and 1024 data bytes end at 1025; the aligned layout skips a byte to put wDataSize
// at 1026.
struct CSharpLookonChanged_st {
    std::uint8_t bLookonUser = 0;
    Bytes byBuffer;
    std::uint16_t wDataSize = 0;

    HALL_RECORD(CSharpLookonChanged_st, Aligned, 1028, HALL_FIELD(bLookonUser, 0),
                HALL_ARRAY(byBuffer, 1024, 1), HALL_FIELD(wDataSize, 1026))
};

// The fields end at 292 + 2 + 1 = 295. The nested user holds 32-bit fields, so the aligned total
// is rounded up to a multiple of 4, giving 296.
struct CSharpUserEnter_st {
    CSharpUserData_st userData;
    std::uint16_t wChairID = 0;
    std::uint8_t bLookonUser = 0;

    HALL_RECORD(CSharpUserEnter_st, Aligned, 296, HALL_FIELD(userData, 0), HALL_FIELD(wChairID, 292),
                HALL_FIELD(bLookonUser, 294))
};

// Same layout as a user entering; distinct types so that each message reads as what it is.
struct CSharpUserLeave_st : CSharpUserEnter_st {};
// The derived types add no members; one added here would lie outside the 296-byte layout declared
// in CSharpUserEnter_st.
struct CSharpUserScore_st : CSharpUserEnter_st {};
struct CSharpUserStatus_st : CSharpUserEnter_st {};

// Has no length field for the text: the 1024 bytes after the count run to the end of the record at
// 1028.
struct CSharpPresend_st {
    std::int32_t lPresendCount = 0;
    Bytes byTipMessage;

    HALL_RECORD(CSharpPresend_st, Packed, 1028, HALL_FIELD(lPresendCount, 0),
                HALL_ARRAY(byTipMessage, 1024, 4))
};

// Two single bytes come first, so the data starts at 2 and wDataSize at 1026. The total of 1028
// matches the system and look-on records, but the fields differ, so size alone does not identify a
// message.
struct CSharpSceneMessage_st {
    std::uint8_t cbGameStatus = 0;
    std::uint8_t bLookonOther = 0;
    Bytes byData;
    std::uint16_t wDataSize = 0;

    HALL_RECORD(CSharpSceneMessage_st, Packed, 1028, HALL_FIELD(cbGameStatus, 0), HALL_FIELD(bLookonOther, 1),
                HALL_ARRAY(byData, 1024, 2), HALL_FIELD(wDataSize, 1026))
};

struct CSharpSoundMessage_st {
    std::uint8_t gameSound = 0;
    std::uint8_t backSound = 0;

    HALL_RECORD(CSharpSoundMessage_st, Packed, 2, HALL_FIELD(gameSound, 0), HALL_FIELD(backSound, 1))
};

// The list is kept by hand: a new record is covered by this assertion only once it is added here.
// The types derived from CSharpUserEnter_st are represented by their base.
static_assert(record::kLayoutsChecked<NetWorkBytesHeader_st, NetWorkDllMessage_st, frameMessageTypeId,
                                      CSharpUserData_st, CSharpUserChatMessage_st, CSharpSystemMessage_st,
                                      CSharpBugleMessage_st, CSharpLookonChanged_st, CSharpUserEnter_st,
                                      CSharpPresend_st, CSharpSceneMessage_st, CSharpSoundMessage_st>);

} // namespace hall::NetWorkTypes_cl
