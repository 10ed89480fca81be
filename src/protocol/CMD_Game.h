/*
 * Gives the numbers that identify room server messages and the records that carry their contents.
 * A message is named by a main code (MDM_) together with a sub code (SUB_) from the group beneath
 * it; sub codes repeat between groups and mean nothing alone. Records with HALL_RECORD state their
 * size and byte offsets, which the assertion at the end checks at compile time.
 * CMD_3D_Table_UserData has no byte layout, and CMD_GR_LogonByUserID has its own GetBytes and Read
 * instead.
 */
#pragma once
// Commands and records of the room server (logon, users, information, system messages), the game
// frame shared by all games and the 3D table and frame families.

#include "protocol/RecordLayout.h"
#include "protocol/TagUserScore.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hall::CMD_Game {

inline constexpr std::uint16_t MDM_3D_PERSONAL_INFO = 21;
inline constexpr std::uint16_t SUB_3D_CS_CHANGE_PASSWORD = 0;
inline constexpr std::uint16_t SUB_3D_CS_CHANGE_NICKNAME = 1;
inline constexpr std::uint16_t SUB_3D_CS_CHANGE_ACCOUNT = 2;
inline constexpr std::uint16_t SUB_3D_CS_CHANGE_SIGN = 3;
inline constexpr std::uint16_t SUB_3D_CS_USER_INFO_SELECT = 4;
inline constexpr std::uint16_t SUB_3D_CS_USER_NEW_HAND_FINISH = 5;
// The SC codes count separately from the CS codes and start with USER_PROP, so the five shared
// change and select names sit one higher: CHANGE_PASSWORD is 0 above and 1 here. NEW_HAND_FINISH
// breaks that pattern, 5 against 9, so one code cannot be derived from the other.
inline constexpr std::uint16_t SUB_3D_SC_USER_PROP = 0;
inline constexpr std::uint16_t SUB_3D_SC_CHANGE_PASSWORD = 1;
inline constexpr std::uint16_t SUB_3D_SC_CHANGE_NICKNAME = 2;
inline constexpr std::uint16_t SUB_3D_SC_CHANGE_ACCOUNT = 3;
inline constexpr std::uint16_t SUB_3D_SC_CHANGE_SIGN = 4;
inline constexpr std::uint16_t SUB_3D_SC_USER_INFO_SELECT = 5;
inline constexpr std::uint16_t SUB_3D_SC_USER_NEW_HAND_START = 6;
inline constexpr std::uint16_t SUB_3D_SC_USER_NEW_HAND = 7;
inline constexpr std::uint16_t SUB_3D_SC_USER_NEW_HAND_STOP = 8;
inline constexpr std::uint16_t SUB_3D_SC_USER_NEW_HAND_FINISH = 9;

inline constexpr std::uint16_t MDM_GR_LOGON = 1;
inline constexpr std::uint16_t SUB_GR_LOGON_USERID = 2;
inline constexpr std::uint16_t SUB_GR_LOGON_SUCCESS = 100;
inline constexpr std::uint16_t SUB_GR_LOGON_ERROR = 101;
inline constexpr std::uint16_t SUB_GR_LOGON_FINISH = 102;

// Sub code 100 is USER_COME in this group, but LOGON_SUCCESS under main code 1, SERVER_INFO under
// 3 and MESSAGE under 10. The main code has to be tested first.
inline constexpr std::uint16_t MDM_GR_USER = 2;
inline constexpr std::uint16_t SUB_GR_USER_LEFT_GAME_REQ = 4;
inline constexpr std::uint16_t SUB_GR_USER_SIT_AUTO = 7;
inline constexpr std::uint16_t SUB_GR_USER_COME = 100;
inline constexpr std::uint16_t SUB_GR_USER_STATUS = 101;
inline constexpr std::uint16_t SUB_GR_USER_SCORE = 102;
inline constexpr std::uint16_t SUB_GR_SIT_FAILED = 103;

inline constexpr std::uint16_t MDM_GR_INFO = 3;
inline constexpr std::uint16_t SUB_GR_SERVER_INFO = 100;

inline constexpr std::uint16_t MDM_GR_SYSTEM = 10;
inline constexpr std::uint16_t SUB_GR_MESSAGE = 100;

/// The game's own sub commands live with each game's records.
inline constexpr std::uint16_t MDM_GF_GAME = 100;

inline constexpr std::uint16_t MDM_GF_FRAME = 101;
inline constexpr std::uint16_t SUB_GF_INFO = 1;
inline constexpr std::uint16_t SUB_GF_USER_READY = 2;
inline constexpr std::uint16_t SUB_GF_OPTION = 100;
inline constexpr std::uint16_t SUB_GF_SCENE = 101;
inline constexpr std::uint16_t SUB_GF_MESSAGE = 300;

inline constexpr std::uint16_t MDM_3D_TABLE_USER_DATA = 300;
inline constexpr std::uint16_t SUB_3D_TABLE_USER_ENTER = 0;
inline constexpr std::uint16_t SUB_3D_TABLE_USER_LEAVE = 1;
inline constexpr std::uint16_t SUB_3D_TABLE_USER_STATUS = 2;
inline constexpr std::uint16_t SUB_3D_TABLE_USER_SCORE = 3;

inline constexpr std::uint16_t MDM_3D_FRAME = 301;
inline constexpr std::uint16_t SUB_3D_CS_SWITCH_TABLE = 0;
inline constexpr std::uint16_t SUB_3D_CS_SEND_SIGN = 1;
inline constexpr std::uint16_t SUB_3D_CS_SEND_ACTION = 2;
inline constexpr std::uint16_t SUB_3D_CS_SEND_CHAT = 3;
inline constexpr std::uint16_t SUB_3D_CS_AUTO_SIT = 4;
// Here the SC codes match the CS codes from 0 to 4, unlike the personal info group; ROOM_INFO and
// ROOM_INFO_OFFLINE have no CS partner.
inline constexpr std::uint16_t SUB_3D_SC_SWITCH_TABLE = 0;
inline constexpr std::uint16_t SUB_3D_SC_SEND_SIGN = 1;
inline constexpr std::uint16_t SUB_3D_SC_SEND_ACTION = 2;
inline constexpr std::uint16_t SUB_3D_SC_SEND_CHAT = 3;
inline constexpr std::uint16_t SUB_3D_SC_AUTO_SIT = 4;
inline constexpr std::uint16_t SUB_3D_SC_ROOM_INFO = 5;
inline constexpr std::uint16_t SUB_3D_SC_ROOM_INFO_OFFLINE = 6;

// System message type flags of CMD_GR_Message::wMessageType, combinable.
inline constexpr std::uint16_t SMT_INFO = 1;
// Each flag is a single bit, so test with & and not ==: a type of 4098 is SMT_CLOSE_GAME (4096)
// plus SMT_EJECT (2).
inline constexpr std::uint16_t SMT_EJECT = 2;
inline constexpr std::uint16_t SMT_GLOBAL = 4;
inline constexpr std::uint16_t SMT_MANAGERINFO = 16;
inline constexpr std::uint16_t SMT_BUY_SCORE_TIP = 32;
inline constexpr std::uint16_t SMT_CLOSE_GAME = 4096;
inline constexpr std::uint16_t SMT_INTERMIT_LINE = 8192;
inline constexpr std::uint16_t SMT_PRESEND_TIP = 32768;

enum ActionSign : std::int32_t { SWITCH_TABLE = 0, SIGN = 1, ACTION = 2, CHAT = 3 };

/// Tutorial identifiers.
enum NewHand_Id : std::int32_t {
    E_NEW_HAND_NULL = 0,
    E_NEW_HAND_BLACKJACK = 1,
    E_NEW_HAND_DOUDIZHU = 2,
    E_NEW_HAND_SHUIHUZHUI = 3,
    E_NEW_HAND_LKPY = 4,
    E_NEW_HAND_NOTICE = 101,
    E_NEW_HAND_LOTTERY = 102,
    E_NEW_HAND_LOBBY = 103,
    E_NEW_HAND_FREE_GOLD = 104,
};

/// User status values as carried in cbUserStatus.
enum UserStatue_en : std::int32_t {
    // cbUserStatus is one byte while this enum is 32 bits wide; a new value has to stay within 255
    // to fit.
    US_NULL = 0,
    US_FREE = 1,
    US_SIT = 2,
    US_READY = 3,
    US_LOOKON = 4,
    US_PLAY = 5,
    US_OFFLINE = 6,
};

using Bytes = std::vector<std::uint8_t>;

// The id fills bytes 0 to 3, and the stated size of 8 leaves bytes 4 to 7 from the flag's offset
// on, so the C++ size of bool does not account for the whole record.
struct CMD_3D_SC_UserNewHand {
    std::uint32_t dwNewHand_Id = 0;
    bool bFinish = false;

    HALL_RECORD(CMD_3D_SC_UserNewHand, Packed, 8, HALL_FIELD(dwNewHand_Id, 0), HALL_FIELD(bFinish, 4))
};

struct CMD_3D_CS_UserNewHand_Finish {
    std::uint32_t dwNewHand_Id = 0;

    HALL_RECORD(CMD_3D_CS_UserNewHand_Finish, Packed, 4, HALL_FIELD(dwNewHand_Id, 0))
};

struct CMD_GR_LogonSuccess {
    std::uint32_t dwUserID = 0;
    std::int32_t lConsecration = 0;

    HALL_RECORD(CMD_GR_LogonSuccess, Packed, 8, HALL_FIELD(dwUserID, 0), HALL_FIELD(lConsecration, 4))
};

/// szErrorDescribe holds UTF-16LE text.
struct CMD_GR_LogonError {
    std::uint32_t lErrorCode = 0;
    // Starts empty; the field's 128 bytes, room for 64 UTF-16 code units, are stated in HALL_ARRAY
    // and not by the vector. With the 4-byte code that makes 132.
    Bytes szErrorDescribe;

    HALL_RECORD(CMD_GR_LogonError, Packed, 132, HALL_FIELD(lErrorCode, 0),
                HALL_ARRAY(szErrorDescribe, 128, 4))
};

struct CMD_GR_UserStatus {
    std::uint32_t dwUserID = 0;
    std::uint16_t wTableID = 0;
    std::uint16_t wChairID = 0;
    std::uint8_t cbUserStatus = 0;

    // The aligned layout has tail padding: the fields take 9 bytes, and the size is rounded up to
    // 12 to suit the 4-byte id.
    HALL_RECORD(CMD_GR_UserStatus, Aligned, 12, HALL_FIELD(dwUserID, 0), HALL_FIELD(wTableID, 4),
                HALL_FIELD(wChairID, 6), HALL_FIELD(cbUserStatus, 8))
};

struct CMD_GR_SitFailed {
    std::uint8_t cbBuyScoreTip = 0;
    Bytes szFailedDescribe;

    HALL_RECORD(CMD_GR_SitFailed, Packed, 257, HALL_FIELD(cbBuyScoreTip, 0),
                HALL_ARRAY(szFailedDescribe, 256, 1))
};

struct CMD_GR_ServerInfo {
    std::uint16_t wKindID = 0;
    std::uint16_t wTableCount = 0;
    std::uint16_t wChairCount = 0;
    std::uint32_t dwVideoAddr = 0;
    std::uint16_t wGameGenre = 0;
    std::uint8_t cbHideUserInfo = 0;
    std::uint16_t wRevenue = 0;
    std::int32_t lCellScore = 0;
    std::int32_t lLessScore = 0;
    std::int32_t lMaxScore = 0;
    std::int32_t lRestrictScore = 0;
    std::int32_t lMatchTicket = 0;

    // The fields add up to 35 bytes and alignment adds 5: two before dwVideoAddr (6 to 8), one
    // before wRevenue (15 to 16) and two before lCellScore (18 to 20). Moving or resizing a field
    // can shift these gaps and the offsets after it.
    HALL_RECORD(CMD_GR_ServerInfo, Aligned, 40, HALL_FIELD(wKindID, 0), HALL_FIELD(wTableCount, 2),
                HALL_FIELD(wChairCount, 4), HALL_FIELD(dwVideoAddr, 8), HALL_FIELD(wGameGenre, 12),
                HALL_FIELD(cbHideUserInfo, 14), HALL_FIELD(wRevenue, 16), HALL_FIELD(lCellScore, 20),
                HALL_FIELD(lLessScore, 24), HALL_FIELD(lMaxScore, 28), HALL_FIELD(lRestrictScore, 32),
                HALL_FIELD(lMatchTicket, 36))
};

struct CMD_GF_Option {
    std::uint8_t bGameStatus = 0;
    std::uint8_t bAllowLookon = 0;

    HALL_RECORD(CMD_GF_Option, Packed, 2, HALL_FIELD(bGameStatus, 0), HALL_FIELD(bAllowLookon, 1))
};

struct CMD_GF_Info {
    std::uint8_t bAllowLookon = 0;

    HALL_RECORD(CMD_GF_Info, Packed, 1, HALL_FIELD(bAllowLookon, 0))
};

/// szContent holds UTF-16LE text of wMessageLength bytes.
struct CMD_GR_Message {
    std::uint16_t wMessageType = 0;
    // Counts bytes, not characters: 10 means five code units. The field can hold up to 65535 while
    // szContent has 1024 bytes, so a reader has to bound it.
    std::uint16_t wMessageLength = 0;
    Bytes szContent;

    HALL_RECORD(CMD_GR_Message, Packed, 1028, HALL_FIELD(wMessageType, 0), HALL_FIELD(wMessageLength, 2),
                HALL_ARRAY(szContent, 1024, 4))
};

/// In memory only: a text of no fixed size sits mid-record, so it has no byte layout.
struct CMD_3D_Table_UserData {
    std::uint32_t dwUser_Id = 0;
    // Parentheses matter: Bytes(32, 0) is 32 zero bytes, while Bytes{32, 0} would be two bytes, 32
    // and 0.
    Bytes szNickName = Bytes(32, 0);
    std::uint8_t bySex = 0;
    bool bCustomHeader = false;
    std::uint16_t wHeaderExtensionName = 0;
    std::string szHeaderExtensionName;
    Bytes szSign = Bytes(62, 0);
    std::uint32_t wGold = 0;
    std::uint32_t wPrize = 0;
    std::uint16_t wChairID = 0;
    std::uint16_t wTableID = 0;
    std::uint8_t byUserStatus = 0;

    bool operator==(const CMD_3D_Table_UserData&) const = default;
};

/// A user's new score: loveliness, user id, then the score counters.
struct CMD_GR_UserScore {
    std::uint32_t lLoveliness = 0;
    std::uint32_t dwUserID = 0;
    CommonType::tagUserScore UserScore;

    /// Reads the two ids, then the score from the remaining bytes (36 expected). Too few bytes is
    /// EndOfDataError.
    static CMD_GR_UserScore Read(std::span<const std::uint8_t> bytes);

    // The nested score takes the remaining 36 bytes, 8 + 36 = 44, so a change to its size must be
    // carried into this number.
    HALL_RECORD(CMD_GR_UserScore, Packed, 44, HALL_FIELD(lLoveliness, 0), HALL_FIELD(dwUserID, 4),
                HALL_FIELD(UserScore, 8))
};

/// The room logon request, written by GetBytes as 146 bytes. The texts are UTF-16LE fields of 33 code
/// units each.
struct CMD_GR_LogonByUserID {
    // Three 4-byte numbers and two texts of 33 two-byte units: 12 + 66 + 66 = 146.
    static constexpr std::size_t kSize = 146;
    // A text of exactly 33 units is accepted and fills its field, leaving no room for a closing
    // zero. Characters that need a surrogate pair take two units.
    static constexpr std::uint32_t kTextChars = 33;

    std::uint32_t dwPlazaVersion = 0;
    std::uint32_t dwProcessVersion = 0;
    std::uint32_t dwUserID = 0;
    std::string szPassWord;
    std::string szComputerID;

    /// The 146 bytes. A text longer than 33 UTF-16 code units throws std::invalid_argument (the text
    /// itself is not in the message).
    Bytes GetBytes() const;
    /// The server's reader of GetBytes' output: zero characters are dropped from the texts. Fewer than
    /// 12 bytes is EndOfDataError; a short text run is cut short.
    static CMD_GR_LogonByUserID Read(std::span<const std::uint8_t> bytes);

    // Compares the texts in full, so a request whose text contains zero characters does not equal
    // its own copy after GetBytes and Read, which drops them.
    bool operator==(const CMD_GR_LogonByUserID&) const = default;
};

// The list is kept by hand: a new record with HALL_RECORD is not checked here until it is added. A
// layout that fails the check stops the build.
static_assert(
    record::kLayoutsChecked<CMD_3D_SC_UserNewHand, CMD_3D_CS_UserNewHand_Finish, CMD_GR_LogonSuccess,
                            CMD_GR_LogonError, CMD_GR_UserStatus, CMD_GR_SitFailed, CMD_GR_ServerInfo,
                            CMD_GF_Option, CMD_GF_Info, CMD_GR_Message, CMD_GR_UserScore>);

} // namespace hall::CMD_Game
