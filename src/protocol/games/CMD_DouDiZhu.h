/*
 * Describes the wire format of the landlord game as plain structs, where each fixed-size body
 * pairs its fields with a byte layout. The layout, not the order of the members, carries the
 * offsets, so a changed field means changing its entry, the offsets after it and the total size
 * together. Array fields are vectors that start empty in a default-built struct, while their
 * length on the wire is fixed by the layout. The static_assert at the end ties the fixed layouts
 * to a compile-time check.
 */
#pragma once
// The three-player landlord game: constants, sub commands and message bodies. Bodies convert through
// their layouts; the bodies the client only reads also have Read, which zero-fills a short body.
// CMD_S_LandScore carries two length-prefixed byte runs and is read field by field.

#include "protocol/RecordLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hall::CMD_DouDiZhu {

// The layouts spell out their array lengths as numbers, so changing this constant does not resize
// any body.
inline constexpr std::uint16_t GAME_PLAYER = 3;
inline constexpr std::uint16_t TIMER_LAND_SCORE = 15;
inline constexpr std::uint8_t GS_WK_FREE = 0;
inline constexpr std::uint8_t GS_WK_SCORE = 100;
inline constexpr std::uint8_t GS_WK_PLAYING = 101;
inline constexpr std::uint8_t SETCELL_ASK = 1;
inline constexpr std::uint8_t SETCELL_ALLOW = 2;
inline constexpr std::uint8_t SETCELL_NOSET = 3;
// The card counts fit together: 54 - 3 leaves 51, which is 17 for each of 3 players, and 17 + 3
// back cards make the maximum hand of 20.
inline constexpr int BACK_CARD_COUNT = 3;
inline constexpr int MAX_CARD_COUNT = 20;
inline constexpr int ALL_CARD_COUNT = 54;

// Sub commands, server to client.
inline constexpr std::uint16_t SUB_S_SEND_CARD = 100;
// Server codes run without gaps from 100 to 108 and do not overlap the client codes below.
inline constexpr std::uint16_t SUB_S_LAND_SCORE = 101;
inline constexpr std::uint16_t SUB_S_LS_NOTIFY = 102;
inline constexpr std::uint16_t SUB_S_GAME_START = 103;
inline constexpr std::uint16_t SUB_S_OUT_CARD = 104;
inline constexpr std::uint16_t SUB_S_PASS_CARD = 105;
inline constexpr std::uint16_t SUB_S_GAME_END = 106;
inline constexpr std::uint16_t SUB_S_SYS_OPT = 107;
inline constexpr std::uint16_t SUB_S_STATUS_PASS_TIME = 108;
// Client to server.
inline constexpr std::uint16_t SUB_C_LAND_SCORE = 1;
inline constexpr std::uint16_t SUB_C_OUT_CART = 2;
inline constexpr std::uint16_t SUB_C_PASS_CARD = 3;
inline constexpr std::uint16_t SUB_C_TRUSTEE = 4;
// Client codes are not contiguous: 4 is followed by 7, then 17 and 18, so they cannot serve as
// indexes into a dense table.
inline constexpr std::uint16_t SUB_C_SET_CELLSCORE = 7;
inline constexpr std::uint16_t SUB_C_ASK_GOOD = 17;
inline constexpr std::uint16_t SUB_C_CANCEL_SYS_OPT = 18;

using Bytes = std::vector<std::uint8_t>;

struct CMD_S_StatusPassTime {
    std::uint32_t dwPassTime = 0;

    // The arguments are the type, the packing, the total size in bytes and then the fields with
    // their byte offsets. HALL_ARRAY puts the element count before the offset.
    HALL_RECORD(CMD_S_StatusPassTime, Packed, 4, HALL_FIELD(dwPassTime, 0))
};

// Carries one hand of 17 cards, so 2 + 17 = 19 bytes. CMD_S_SendAllCard has room for 60 card bytes
// instead.
struct CMD_S_SendCard {
    std::uint16_t wCurrentUser = 0;
    Bytes bCardData;

    HALL_RECORD(CMD_S_SendCard, Packed, 19, HALL_FIELD(wCurrentUser, 0), HALL_ARRAY(bCardData, 17, 2))
};

// The mask follows two 16-bit users, at offset 4, which makes 5 bytes with no padding.
struct CMD_S_LSNotify {
    std::uint16_t wFirstUser = 0;
    std::uint16_t wNotifyUser = 0;
    std::uint8_t cbLSMask = 0;

    HALL_RECORD(CMD_S_LSNotify, Packed, 5, HALL_FIELD(wFirstUser, 0), HALL_FIELD(wNotifyUser, 2),
                HALL_FIELD(cbLSMask, 4))
};

// Holds 60 card bytes, which is 3 x 20, then the 3 back cards. The timeout therefore starts at 2 +
// 60 + 3 = 65, an unaligned offset, and the body ends at 69.
struct CMD_S_GameStart {
    std::uint16_t wLandUser = 0;
    Bytes bCardData;
    Bytes bBackCard;
    std::int32_t iTimeOut = 0;

    HALL_RECORD(CMD_S_GameStart, Packed, 69, HALL_FIELD(wLandUser, 0), HALL_ARRAY(bCardData, 60, 2),
                HALL_ARRAY(bBackCard, 3, 62), HALL_FIELD(iTimeOut, 65))
};

// The leading one-byte count pushes both users to odd offsets, 1 and 3. The card area takes 20
// bytes whatever bCardCount says, so iTimeOut stays at 25.
struct CMD_S_OutCard {
    std::uint8_t bCardCount = 0;
    std::uint16_t wCurrentUser = 0;
    std::uint16_t wOutCardUser = 0;
    Bytes bCardData;
    std::int32_t iTimeOut = 0;

    HALL_RECORD(CMD_S_OutCard, Packed, 29, HALL_FIELD(bCardCount, 0), HALL_FIELD(wCurrentUser, 1),
                HALL_FIELD(wOutCardUser, 3), HALL_ARRAY(bCardData, 20, 5), HALL_FIELD(iTimeOut, 25))
};

// The one-byte bNewTurn comes first, so the fields after it sit at 1, 3 and 5. Natural alignment
// would move them and break the 9-byte size.
struct CMD_S_PassCard {
    std::uint8_t bNewTurn = 0;
    std::uint16_t wPassUser = 0;
    std::uint16_t wCurrentUser = 0;
    std::int32_t iTimeOut = 0;

    HALL_RECORD(CMD_S_PassCard, Packed, 9, HALL_FIELD(bNewTurn, 0), HALL_FIELD(wPassUser, 1),
                HALL_FIELD(wCurrentUser, 3), HALL_FIELD(iTimeOut, 5))
};

// Has the same 2 + 1 byte shape as CMD_C_UserTrustee, so size alone cannot tell the two apart; the
// sub command has to.
struct CMD_S_SYS_OPT {
    std::uint16_t wChairID = 0;
    std::uint8_t bSysOpt = 0;

    HALL_RECORD(CMD_S_SYS_OPT, Packed, 3, HALL_FIELD(wChairID, 0), HALL_FIELD(bSysOpt, 2))
};

struct CMD_C_UserTrustee {
    std::uint16_t wUserChairID = 0;
    std::uint8_t bTrustee = 0;

    HALL_RECORD(CMD_C_UserTrustee, Packed, 3, HALL_FIELD(wUserChairID, 0), HALL_FIELD(bTrustee, 2))
};

// The whole request is one byte. The bidder is not part of it, unlike in CMD_S_LandScore, which
// names the user.
struct CMD_C_LandScore {
    std::uint8_t cbLandScoreMask = 0;

    HALL_RECORD(CMD_C_LandScore, Packed, 1, HALL_FIELD(cbLandScoreMask, 0))
};

// Has room for 20 cards even when fewer are played, so the body is always 1 + 20 = 21 bytes. A
// count above 20 would point past the card area, and the struct itself does not check it.
struct CMD_C_OutCard {
    std::uint8_t bCardCount = 0;
    Bytes bCardData;

    HALL_RECORD(CMD_C_OutCard, Packed, 21, HALL_FIELD(bCardCount, 0), HALL_ARRAY(bCardData, 20, 1))
};

// Two signed 32-bit values back to back. The cell score is also 32 bits in the status bodies,
// while the turn and collect scores there are 64 bits.
struct CMD_C_CellScore {
    std::int32_t lCellScore = 0;
    std::int32_t lLimitScore = 0;

    HALL_RECORD(CMD_C_CellScore, Packed, 8, HALL_FIELD(lCellScore, 0), HALL_FIELD(lLimitScore, 4))
};

// The first 32 bytes are kept raw, with no text decoding or terminator handling here. The user id
// follows at 32.
struct CMD_C_ASKGOOD {
    Bytes szMachine;
    std::uint16_t wTargerUserID = 0;

    HALL_RECORD(CMD_C_ASKGOOD, Packed, 34, HALL_ARRAY(szMachine, 32, 0), HALL_FIELD(wTargerUserID, 32))
};

// --- bodies the client reads ---

struct CMD_S_StatusFree {
    // Three 8-byte scores take 24 bytes, so lCollectScore starts at 24 and lCellScore at 48.
    std::vector<std::int64_t> lTurnScore;
    std::vector<std::int64_t> lCollectScore;
    std::int32_t lCellScore = 0;
    std::uint8_t cbSetCellStatus = 0;
    std::uint8_t cbMatchWinCount = 0;
    // These five counts are 16 bits wide despite the cb prefix, which is why their offsets step by
    // 2, from 54 to 62.
    std::uint16_t cbMatchPrizesCount3 = 0;
    std::uint16_t cbMatchPrizesCount5 = 0;
    std::uint16_t cbMatchPrizesCount7 = 0;
    std::uint16_t cbMatchPrizesCount9 = 0;
    std::uint16_t cbMatchPrizesCount11 = 0;

    static CMD_S_StatusFree Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_StatusFree, Packed, 64, HALL_ARRAY(lTurnScore, 3, 0), HALL_ARRAY(lCollectScore, 3, 24),
                HALL_FIELD(lCellScore, 48), HALL_FIELD(cbSetCellStatus, 52), HALL_FIELD(cbMatchWinCount, 53),
                HALL_FIELD(cbMatchPrizesCount3, 54), HALL_FIELD(cbMatchPrizesCount5, 56),
                HALL_FIELD(cbMatchPrizesCount7, 58), HALL_FIELD(cbMatchPrizesCount9, 60),
                HALL_FIELD(cbMatchPrizesCount11, 62))
};

// Matches CMD_S_StatusFree for the first 52 bytes and then differs: offset 52 holds wCurrentUser
// here and cbSetCellStatus there. The game status must pick the right struct before the body is
// read.
struct CMD_S_StatusScore {
    std::vector<std::int64_t> lTurnScore;
    std::vector<std::int64_t> lCollectScore;
    std::int32_t lCellScore = 0;
    std::uint16_t wCurrentUser = 0;
    std::uint8_t m_byFirstUser = 0;
    std::uint8_t m_byNextUser = 0;
    std::uint8_t bLandScore = 0;
    std::uint8_t cbMatchWinCount = 0;
    std::uint16_t cbMatchPrizesCount3 = 0;
    std::uint16_t cbMatchPrizesCount5 = 0;
    std::uint16_t cbMatchPrizesCount7 = 0;
    std::uint16_t cbMatchPrizesCount9 = 0;
    std::uint16_t cbMatchPrizesCount11 = 0;
    // The tail is byte arrays laid end to end: 3 bytes at 68, 60 at 71, 3 at 131 and 3 at 134,
    // ending at 137. Resizing one of them moves the arrays after it.
    Bytes bScoreInfo;
    Bytes bCardData;
    Bytes bUserTrustee;
    Bytes bKanPai;

    static CMD_S_StatusScore Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_StatusScore, Packed, 137, HALL_ARRAY(lTurnScore, 3, 0),
                HALL_ARRAY(lCollectScore, 3, 24), HALL_FIELD(lCellScore, 48), HALL_FIELD(wCurrentUser, 52),
                HALL_FIELD(m_byFirstUser, 54), HALL_FIELD(m_byNextUser, 55), HALL_FIELD(bLandScore, 56),
                HALL_FIELD(cbMatchWinCount, 57), HALL_FIELD(cbMatchPrizesCount3, 58),
                HALL_FIELD(cbMatchPrizesCount5, 60), HALL_FIELD(cbMatchPrizesCount7, 62),
                HALL_FIELD(cbMatchPrizesCount9, 64), HALL_FIELD(cbMatchPrizesCount11, 66),
                HALL_ARRAY(bScoreInfo, 3, 68), HALL_ARRAY(bCardData, 60, 71),
                HALL_ARRAY(bUserTrustee, 3, 131), HALL_ARRAY(bKanPai, 3, 134))
};

// Shares just the two score arrays, 48 bytes, with the other status bodies. wLandUser and
// wBombTime come next, so lCellScore moves from 48 to 52.
struct CMD_S_StatusPlay {
    std::vector<std::int64_t> lTurnScore;
    std::vector<std::int64_t> lCollectScore;
    std::uint16_t wLandUser = 0;
    std::uint16_t wBombTime = 0;
    std::int32_t lCellScore = 0;
    std::uint16_t wLastOutUser = 0;
    std::uint16_t wCurrentUser = 0;
    std::uint8_t bLandScore = 0;
    std::uint8_t cbMatchWinCount = 0;
    std::uint16_t cbMatchPrizesCount3 = 0;
    std::uint16_t cbMatchPrizesCount5 = 0;
    std::uint16_t cbMatchPrizesCount7 = 0;
    std::uint16_t cbMatchPrizesCount9 = 0;
    std::uint16_t cbMatchPrizesCount11 = 0;
    std::uint8_t bAndroidUser = 0;
    // The one-byte bAndroidUser at 72 puts this array at 73. The 60 card bytes follow at 76, and
    // the 3 card counts at 136.
    Bytes bBackCard;
    Bytes bCardData;
    Bytes bCardCount;
    // bTurnCardData has 20 fixed slots at 140..159. The count is taken from the wire as it is, so
    // clamp it to the array's size before using it as a loop bound.
    std::uint8_t bTurnCardCount = 0;
    Bytes bTurnCardData;
    Bytes bUserTrustee;
    Bytes bSysOpt;
    Bytes bScoreInfo;

    static CMD_S_StatusPlay Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_StatusPlay, Packed, 169, HALL_ARRAY(lTurnScore, 3, 0), HALL_ARRAY(lCollectScore, 3, 24),
                HALL_FIELD(wLandUser, 48), HALL_FIELD(wBombTime, 50), HALL_FIELD(lCellScore, 52),
                HALL_FIELD(wLastOutUser, 56), HALL_FIELD(wCurrentUser, 58), HALL_FIELD(bLandScore, 60),
                HALL_FIELD(cbMatchWinCount, 61), HALL_FIELD(cbMatchPrizesCount3, 62),
                HALL_FIELD(cbMatchPrizesCount5, 64), HALL_FIELD(cbMatchPrizesCount7, 66),
                HALL_FIELD(cbMatchPrizesCount9, 68), HALL_FIELD(cbMatchPrizesCount11, 70),
                HALL_FIELD(bAndroidUser, 72), HALL_ARRAY(bBackCard, 3, 73), HALL_ARRAY(bCardData, 60, 76),
                HALL_ARRAY(bCardCount, 3, 136), HALL_FIELD(bTurnCardCount, 139),
                HALL_ARRAY(bTurnCardData, 20, 140), HALL_ARRAY(bUserTrustee, 3, 160),
                HALL_ARRAY(bSysOpt, 3, 163), HALL_ARRAY(bScoreInfo, 3, 166))
};

// The first 65 bytes have the same layout as CMD_S_GameStart: user, 60 card bytes, 3 back cards.
// It ends there, without the 4-byte iTimeOut.
struct CMD_S_SendAllCard {
    std::uint16_t wCurrentUser = 0;
    Bytes bCardData;
    Bytes bBackCardData;

    static CMD_S_SendAllCard Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_SendAllCard, Packed, 65, HALL_FIELD(wCurrentUser, 0), HALL_ARRAY(bCardData, 60, 2),
                HALL_ARRAY(bBackCardData, 3, 62))
};

/// A bid: who bid and what, then the cards and the back cards, each as a byte run after its 2-byte
/// little-endian length.
struct CMD_S_LandScore {
    // The first two fields form the fixed 3-byte head. Both runs are optional for the reader, so a
    // 3-byte body yields a bid with no cards.
    std::uint16_t wLSUser = 0;
    std::uint8_t cbActionMask = 0;
    Bytes cbCardData;
    // Follows cbCardData on the wire. Nothing marks which run is which, so the order alone
    // separates them.
    Bytes cbBackCard;

    /// A head short of its 3 bytes reads as zeros; a run longer than what remains is cut short, and a
    /// missing length reads as an empty run.
    static CMD_S_LandScore Read(std::span<const std::uint8_t> bytes);
    /// The server's writer; a run longer than 65535 bytes throws std::invalid_argument.
    Bytes GetBytes() const;

    // Compares the runs by content as well as the head, so a bid written by GetBytes and read back
    // by Read compares equal.
    bool operator==(const CMD_S_LandScore&) const = default;
};

struct CMD_S_GameEnd {
    // Scores are 64-bit, but lGameTax and lPrizes are 32-bit: the three prizes take 12 bytes, from
    // 52 to 63, and szName begins at 64.
    std::vector<std::int64_t> lGameScor;
    std::vector<std::int64_t> lCollectScore;
    std::int32_t lGameTax = 0;
    std::vector<std::int32_t> lPrizes;
    // One raw block of 96 bytes. This struct neither splits it nor decodes it.
    Bytes szName;
    Bytes cbMatchWinCount;
    Bytes bCardCount;
    // This length fixes what follows: 166 + 3 = 169 for bChunTian. It is too short for a full
    // hand, so do not index it with bCardCount values.
    Bytes bCardData; ///< three bytes, as the server sends them
    std::uint8_t bChunTian = 0;
    std::uint8_t bFanChun = 0;
    Bytes bDaoPai;
    std::uint8_t bShowPrizes = 0;

    static CMD_S_GameEnd Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_GameEnd, Packed, 175, HALL_ARRAY(lGameScor, 3, 0), HALL_ARRAY(lCollectScore, 3, 24),
                HALL_FIELD(lGameTax, 48), HALL_ARRAY(lPrizes, 3, 52), HALL_ARRAY(szName, 96, 64),
                HALL_ARRAY(cbMatchWinCount, 3, 160), HALL_ARRAY(bCardCount, 3, 163),
                HALL_ARRAY(bCardData, 3, 166), HALL_FIELD(bChunTian, 169), HALL_FIELD(bFanChun, 170),
                HALL_ARRAY(bDaoPai, 3, 171), HALL_FIELD(bShowPrizes, 174))
};

// Stops the build when the check fails for a listed type, so add new fixed layouts here.
// CMD_S_LandScore is absent because it has no HALL_RECORD.
static_assert(
    record::kLayoutsChecked<CMD_S_StatusPassTime, CMD_S_SendCard, CMD_S_LSNotify, CMD_S_GameStart,
                            CMD_S_OutCard, CMD_S_PassCard, CMD_S_SYS_OPT, CMD_C_UserTrustee, CMD_C_LandScore,
                            CMD_C_OutCard, CMD_C_CellScore, CMD_C_ASKGOOD, CMD_S_StatusFree,
                            CMD_S_StatusScore, CMD_S_StatusPlay, CMD_S_SendAllCard, CMD_S_GameEnd>);

} // namespace hall::CMD_DouDiZhu
