/*
 * Defines the blackjack messages as plain structs whose HALL_RECORD list drives encoding and
 * decoding and also supplies member-wise equality. Small records such as stDealPoker, stGameResult
 * and stHistoryScore sit inline inside larger bodies, so resizing one moves the offsets and sizes
 * of the bodies that nest it, and it has to be defined before them. Vector members start empty and
 * hold exactly their declared count after a read. The assertion at the end puts the layouts
 * through their compile-time check as soon as the header is included.
 */
#pragma once
// Blackjack: constants, sub commands, enumerations and message bodies. Bodies convert through their
// layouts (CommonFunctions::ObjectToBytes / BytesToObject); the bodies the client only reads also have
// Read, which zero-fills a short body and ignores trailing bytes.

#include "protocol/RecordLayout.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace hall::CMD_BlackJack {

// The layouts below spell their counts as literals (5, or 6 with the dealer's entry), so changing
// this constant alone resizes no message.
inline constexpr std::uint16_t GAME_PLAYER = 5;
inline constexpr std::uint8_t GS_WK_FREE = 0;
inline constexpr std::uint8_t GS_WK_PLAYING = 100;
inline constexpr std::uint8_t SETCELL_ASK = 1;
inline constexpr std::uint8_t SETCELL_ALLOW = 2;
inline constexpr std::uint8_t SETCELL_NOSET = 3;

// Timers, in milliseconds.
inline constexpr int TIMER_CHIP = 15500;
inline constexpr int TIMER_DEAL_POKER_A0 = 1500;
inline constexpr int TIMER_DEAL_POKER_D = 200;
inline constexpr int TIMER_DEAL_POKER_OFFSET = 500;
inline constexpr int TIMER_INSURACE = 5500;
inline constexpr int TIMER_LOOK_ZJ_BLACK_JACK = 4500;
inline constexpr int TIMER_NORMAL_OPERATE = 10500;
inline constexpr int TIMER_GAME_END = 8500;
inline constexpr int TIMER_START_OPERATE = 1000;
inline constexpr int TIMER_LOOK_ZJ_SECOND_POKER = 4500;
inline constexpr int TIMER_ZJ_HIT_POKER = 4500;
inline constexpr int TIMER_AUTO_ADD_POKER = 4500;
inline constexpr int TIMER_AUTO_ADD_POKER_STAND = 2500;
inline constexpr int TIMER_SERVER_OR_CLIENT_TIME = 2500;
inline constexpr int C_CHIP_IN_GAME_TIME = 8000;

// Table rules.
inline constexpr int C_ROOM_COUNT = 4;
inline constexpr int C_CELL_RATE = 1;
// Larger than any index into the five- and six-entry arrays below, yet small enough for the
// one-byte byChairID fields.
inline constexpr int C_ERROR_CHAIR_ID = 100;
inline constexpr int C_CHIP_TYPE_NUM = 6;
inline constexpr int C_OPERATE_BUTTON_NUM = 5;
inline constexpr int C_ONE_POKER_COUNT = 52;
inline constexpr int C_POKERS_COUNT = 8;
// Equals C_ONE_POKER_COUNT * C_POKERS_COUNT, 52 * 8 = 416, but is written out, so a change to
// either factor has to be repeated here.
inline constexpr int C_TOTAL_POKER_COUNT = 416;
inline constexpr int C_LAST_POKER_COUNT = 170;
inline constexpr int C_SPLIT_POKER_COUNT = 2;
// Times C_SPLIT_POKER_COUNT this gives 2 * 8 = 16, the length of m_byPokerData in
// stServerPlayerData.
inline constexpr int C_GROUP_MAX_POKER_COUNT = 8;
inline constexpr int C_ZJ_MID_POINT = 18;
inline constexpr int C_MIN_DRAGON = 5;
inline constexpr int C_MAX_DRAGON = 8;
inline constexpr int C_SMALL_TIP = 100;
inline constexpr int C_MID_POINT = 11;
inline constexpr int C_MOST_GOOD_MIN = 18;
inline constexpr int C_MOST_GOOD_MAX = 21;
inline constexpr int C_NOT_CHIP_COUNT = 3;

// Payout rates.
inline constexpr float C_LOST_RATE_BLACK_JACK = 2.0f;
inline constexpr float C_LOST_RATE_INSURANCE = 1.0f;
inline constexpr float C_LOST_RATE_DRAGON = 1.5f;
inline constexpr float C_LOST_RATE_OTHER = 1.0f;

// This and the next two constants repeat the sizes given to HALL_RECORD for stServerPlayerData,
// stGameResult and stHistoryScore. The layout check does not compare them, so they have to be
// updated together with those records.
inline constexpr int stServerPlayerDataSize = 50;
inline constexpr int stGameResultLeng = 12;
inline constexpr int stHistoryScoreLeng = 12;

inline constexpr std::array<int, 4> C_CELL_SCORE = {1000, 1000, 1000, 1000};
// Six entries, matching C_CHIP_TYPE_NUM, whereas CMD_SC_CHIP_LIST carries five values: index 5 is
// valid here but not in dwChip.
inline constexpr std::array<int, 6> C_CHIP_GAME_GOLD = {1000, 10000, 100000, 1000000, 5000000, 10000000};

// Sub commands, server to client.
inline constexpr std::uint16_t SUB_SC_SMALL_TIP = 0;
inline constexpr std::uint16_t SUB_SC_CHIP = 1;
inline constexpr std::uint16_t SUB_SC_PLAYER_CHIP = 2;
inline constexpr std::uint16_t SUB_SC_DEAL_POKER = 3;
inline constexpr std::uint16_t SUB_SC_INSURANCE = 4;
inline constexpr std::uint16_t SUB_SC_PLAYER_INSURANCE = 5;
inline constexpr std::uint16_t SUB_SC_LOOK_ZJ_BLACK_JACK = 6;
inline constexpr std::uint16_t SUB_SC_PLAYER_BLACK_JACK = 7;
inline constexpr std::uint16_t SUB_SC_NORMAL_OPERATE = 8;
inline constexpr std::uint16_t SUB_SC_PLAYER_NORMAL_OPERATE = 9;
inline constexpr std::uint16_t SUB_SC_LOOK_ZJ_SECOND_POKER = 10;
inline constexpr std::uint16_t SUB_SC_NEW_PALYER_ENTER_AT_CHIP = 11;
// The numbering jumps from 11 to 20 here, so the values cannot serve as a dense table index.
inline constexpr std::uint16_t SUB_SC_GAME_END = 20;
inline constexpr std::uint16_t SUB_SC_CHIP_LIST = 21;
// Client to server.
inline constexpr std::uint16_t SUB_CS_SET_CELLSCORE = 0;
inline constexpr std::uint16_t SUB_CS_SMALL_TIP = 1;
inline constexpr std::uint16_t SUB_CS_PLAYER_CHIP = 2;
// The two directions reuse the same numbers: 3 is this command from the client but
// SUB_SC_DEAL_POKER from the server, so a number has meaning only together with its direction.
inline constexpr std::uint16_t SUB_CS_PLAYER_INSURANCE = 3;
inline constexpr std::uint16_t SUB_CS_PLAYER_NORMAL_OPERATE = 4;
inline constexpr std::uint16_t SUB_CS_TE_SHU_CHU_LI = 5;
inline constexpr std::uint16_t SUB_CS_STOP_CHIP = 6;
inline constexpr std::uint16_t SUB_CS_ANIMAL_END = 7;

// Enumerations travel as int32 and may hold any value a server sends.
enum enGameRunState : std::int32_t {
    // NULL is what a newly built record holds, not what a short body yields. Bytes absent from the
    // input read as zero, so gameRunState then becomes E_GAME_RUN_STATE_START.
    E_GAME_RUN_STATE_NULL = -1,
    E_GAME_RUN_STATE_START = 0,
    E_GAME_RUN_STATE_CHIP = 1,
    E_GAME_RUN_STATE_NOT_CHIP = 2,
    E_GAME_RUN_STATE_OFFLINE = 3,
};
// The fixed int32 underlying type keeps the cast from an unlisted number well defined, so a switch
// over this enumeration needs a branch for values outside the list.
enum enPlayerOperateState : std::int32_t {
    E_PLAYER_OPERATE_STATE_NULL = -1,
    E_PLAYER_OPERATE_STATE_CHIP = 0,
    E_PLAYER_OPERATE_STATE_DEAL_POKER = 1,
    E_PLAYER_OPERATE_STATE_INSURANCE = 2,
    E_PLAYER_OPERATE_STATE_PRE_LOOK_ZJ_BLACK_JACK = 3,
    E_PLAYER_OPERATE_STATE_AFT_LOOK_ZJ_BLACK_JACK = 4,
    E_PLAYER_OPERATE_STATE_PRE_LOOK_ZJ_SECOND_POKER = 5,
    E_PLAYER_OPERATE_STATE_AFT_LOOK_ZJ_SECOND_POKER = 6,
    E_PLAYER_OPERATE_STATE_NORMAL_OPERATE = 7,
    E_PLAYER_OPERATE_STATE_AUTO_ADD_POKER = 8,
};
// Shared by the client's request and the server's message, so renumbering an entry changes both
// directions. Zero is SURRENDER, which is therefore also what an all-zero field decodes to.
enum enPlayerNormalOperate : std::int32_t {
    E_PLAYER_NORMAL_OPERATE_NULL = -1,
    E_PLAYER_NORMAL_OPERATE_SURRENDER = 0,
    E_PLAYER_NORMAL_OPERATE_SPLIT_POKER = 1,
    E_PLAYER_NORMAL_OPERATE_DOUBLE_CHIP = 2,
    E_PLAYER_NORMAL_OPERATE_STAND_POKER = 3,
    E_PLAYER_NORMAL_OPERATE_HIT_POKER = 4,
    E_PLAYER_NORMAL_OPERATE_AUTO_ADD_POKER = 5,
};
enum enGameEndType : std::int32_t {
    E_GAME_END_TYPE_NULL = -1,
    E_GAME_END_TYPE_ZJ_BLACK_JACK = 0,
    E_GAME_END_TYPE_NORMAL = 1,
};
// Zero means a win, so a result cut off from a short CMD_SC_GAME_END decodes as E_PLAYER_WIN_WIN
// with iWinGameGold 0, not as NULL.
enum enPlayerWin : std::int32_t {
    E_PLAYER_WIN_NULL = -1,
    E_PLAYER_WIN_WIN = 0,
    E_PLAYER_WIN_EVEN = 1,
    E_PLAYER_WIN_LOST = 2,
};
// Has no NULL entry, unlike the enumerations above, so a default _SYS_CHEAT already holds a real
// choice, CHEAT_TO_WIN.
enum eCHEAT_WIN_LOST : std::int32_t {
    CHEAT_TO_WIN = 0,
    CHEAT_TO_LOST = 1,
};

using Bytes = std::vector<std::uint8_t>;

// Nested by CMD_SC_DEAL_POKER and CMD_SC_PLAYER_NORMAL_OPERATE, whose offsets count on its 4
// bytes.
struct stDealPoker {
    std::uint8_t byPokerData1 = 0;
    std::uint8_t byPokerData2 = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(stDealPoker, Packed, 4, HALL_FIELD(byPokerData1, 0), HALL_FIELD(byPokerData2, 1),
                HALL_FIELD(bHelp1, 2), HALL_FIELD(bHelp2, 3))
};

struct stGameResult {
    // Takes four bytes as an enumeration despite its prefix, which is why bBlackJack starts at
    // offset 4.
    enPlayerWin bPlayerWin = E_PLAYER_WIN_NULL;
    std::uint8_t bBlackJack = 0;
    std::uint8_t bDragon = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;
    std::int32_t iWinGameGold = 0;

    HALL_RECORD(stGameResult, Packed, 12, HALL_FIELD(bPlayerWin, 0), HALL_FIELD(bBlackJack, 4),
                HALL_FIELD(bDragon, 5), HALL_FIELD(bHelp1, 6), HALL_FIELD(bHelp2, 7),
                HALL_FIELD(iWinGameGold, 8))
};

struct _SYS_CHEAT {
    eCHEAT_WIN_LOST eCheatRlt = CHEAT_TO_WIN;
    // Travels as its float32 bit pattern in little-endian order: 1.5 is 0x3FC00000 and goes out as
    // 00 00 C0 3F.
    float fCoeff = 0;

    HALL_RECORD(_SYS_CHEAT, Packed, 8, HALL_FIELD(eCheatRlt, 0), HALL_FIELD(fCoeff, 4))
};

// All nine fields have the same width, so exchanging two names in the list still passes the Packed
// check. Their order has to be verified by eye.
struct _SYS_PARAM_CONFIG {
    std::int32_t PlayerWinMoneyPerRevenue = 0;
    std::int32_t SysWinMoneyPerRevenue = 0;
    std::int32_t SysCheatBeginToWin = 0;
    std::int32_t SysCheatEndToWin = 0;
    std::int32_t SysCheatBeginToLost = 0;
    std::int32_t SysCheatEndToLost = 0;
    std::int32_t SysCurWinGold = 0;
    std::int32_t UserMaxLost = 0;
    std::int32_t UserMaxWin = 0;

    HALL_RECORD(_SYS_PARAM_CONFIG, Packed, 36, HALL_FIELD(PlayerWinMoneyPerRevenue, 0),
                HALL_FIELD(SysWinMoneyPerRevenue, 4), HALL_FIELD(SysCheatBeginToWin, 8),
                HALL_FIELD(SysCheatEndToWin, 12), HALL_FIELD(SysCheatBeginToLost, 16),
                HALL_FIELD(SysCheatEndToLost, 20), HALL_FIELD(SysCurWinGold, 24), HALL_FIELD(UserMaxLost, 28),
                HALL_FIELD(UserMaxWin, 32))
};

struct stHistoryScore {
    // Test this before using byChairID: an entry filled from absent bytes has both at 0, and 0 is
    // also a usable chair index.
    std::uint8_t bValid = 0;
    std::uint8_t byChairID = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;
    std::int32_t iLastWinGameGold = 0;
    std::int32_t iTotalWinGameGold = 0;

    HALL_RECORD(stHistoryScore, Packed, 12, HALL_FIELD(bValid, 0), HALL_FIELD(byChairID, 1),
                HALL_FIELD(bHelp1, 2), HALL_FIELD(bHelp2, 3), HALL_FIELD(iLastWinGameGold, 4),
                HALL_FIELD(iTotalWinGameGold, 8))
};

// The bHelp bytes have to stay in the list because Packed allows no gaps. Dropping bHelp2, for
// instance, would end the fields at 3 against a declared size of 4 and stop the build.
struct CMD_SC_SMALL_TIP {
    std::uint8_t byChairID = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_SC_SMALL_TIP, Packed, 4, HALL_FIELD(byChairID, 0), HALL_FIELD(bHelp, 1),
                HALL_FIELD(bHelp1, 2), HALL_FIELD(bHelp2, 3))
};

// The chair follows the amount here, at offset 4, while the other short server messages that carry
// a chair put it at 0.
struct CMD_SC_PLAYER_CHIP {
    std::int32_t iChip = 0;
    std::uint8_t byChairID = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_SC_PLAYER_CHIP, Packed, 8, HALL_FIELD(iChip, 0), HALL_FIELD(byChairID, 4),
                HALL_FIELD(bHelp, 5), HALL_FIELD(bHelp1, 6), HALL_FIELD(bHelp2, 7))
};

// Not interchangeable with CMD_CS_PLAYER_INSURANCE although both take 4 bytes: bInsurance is at
// offset 1 here, after the chair, and at 0 there.
struct CMD_SC_PLAYER_INSURANCE {
    std::uint8_t byChairID = 0;
    std::uint8_t bInsurance = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_SC_PLAYER_INSURANCE, Packed, 4, HALL_FIELD(byChairID, 0), HALL_FIELD(bInsurance, 1),
                HALL_FIELD(bHelp1, 2), HALL_FIELD(bHelp2, 3))
};

// The type name spells BLAKC while the constant SUB_SC_LOOK_ZJ_BLACK_JACK spells BLACK, so a text
// search for one misses the other.
struct CMD_SC_LOOK_ZJ_BLAKC_JACK {
    std::uint8_t bZJBlackJack = 0;
    std::uint8_t byPokerData = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_SC_LOOK_ZJ_BLAKC_JACK, Packed, 4, HALL_FIELD(bZJBlackJack, 0), HALL_FIELD(byPokerData, 1),
                HALL_FIELD(bHelp, 2), HALL_FIELD(bHelp2, 3))
};

struct CMD_SC_PLAYER_BLACK_JACK {
    std::uint8_t byChairID = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp2 = 0;
    std::uint8_t bHelp3 = 0;

    HALL_RECORD(CMD_SC_PLAYER_BLACK_JACK, Packed, 4, HALL_FIELD(byChairID, 0), HALL_FIELD(bHelp, 1),
                HALL_FIELD(bHelp2, 2), HALL_FIELD(bHelp3, 3))
};

struct CMD_SC_NORMAL_OPERATE {
    std::uint8_t byChairID = 0;
    // Kept as uint8 and not bool, since a bool member takes 4 bytes on the wire and would push the
    // following offsets.
    std::uint8_t bCanSplitPoker = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_SC_NORMAL_OPERATE, Packed, 4, HALL_FIELD(byChairID, 0), HALL_FIELD(bCanSplitPoker, 1),
                HALL_FIELD(bHelp, 2), HALL_FIELD(bHelp2, 3))
};

struct CMD_SC_PLAYER_NORMAL_OPERATE {
    enPlayerNormalOperate playerNormalOperate = E_PLAYER_NORMAL_OPERATE_NULL;
    // Sits inline over bytes 4 to 7, which puts byChairID at 8.
    stDealPoker pokerData;
    std::uint8_t byChairID = 0;
    std::uint8_t bBustPoker = 0;
    std::uint8_t b21 = 0;
    std::uint8_t bSelfStopPoker = 0;

    HALL_RECORD(CMD_SC_PLAYER_NORMAL_OPERATE, Packed, 12, HALL_FIELD(playerNormalOperate, 0),
                HALL_FIELD(pokerData, 4), HALL_FIELD(byChairID, 8), HALL_FIELD(bBustPoker, 9),
                HALL_FIELD(b21, 10), HALL_FIELD(bSelfStopPoker, 11))
};

struct CMD_SC_LOOK_ZJ_SECOND_POKER {
    std::uint8_t byPokerData = 0;

    HALL_RECORD(CMD_SC_LOOK_ZJ_SECOND_POKER, Packed, 1, HALL_FIELD(byPokerData, 0))
};

struct CMD_SC_NEW_PLAYER_ENTER_AT_CHIP {
    std::uint8_t byChairID = 0;

    HALL_RECORD(CMD_SC_NEW_PLAYER_ENTER_AT_CHIP, Packed, 1, HALL_FIELD(byChairID, 0))
};

struct CMD_CS_PLAYER_CELLSCORE {
    std::int32_t lCellScore = 0;

    HALL_RECORD(CMD_CS_PLAYER_CELLSCORE, Packed, 4, HALL_FIELD(lCellScore, 0))
};

struct CMD_CS_PLAYER_CHIP {
    std::int32_t iChip = 0;

    HALL_RECORD(CMD_CS_PLAYER_CHIP, Packed, 4, HALL_FIELD(iChip, 0))
};

struct CMD_CS_PLAYER_INSURANCE {
    std::uint8_t bInsurance = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp2 = 0;
    std::uint8_t bHelp3 = 0;

    HALL_RECORD(CMD_CS_PLAYER_INSURANCE, Packed, 4, HALL_FIELD(bInsurance, 0), HALL_FIELD(bHelp, 1),
                HALL_FIELD(bHelp2, 2), HALL_FIELD(bHelp3, 3))
};

struct CMD_CS_PLAYER_NORMAL_OPERATE {
    // If left at its default this is sent as -1, four 0xFF bytes, because enumerations are written
    // as int32.
    enPlayerNormalOperate playerNormalOperate = E_PLAYER_NORMAL_OPERATE_NULL;

    HALL_RECORD(CMD_CS_PLAYER_NORMAL_OPERATE, Packed, 4, HALL_FIELD(playerNormalOperate, 0))
};

struct CMD_CS_TE_SHU_CHU_LI {
    std::uint8_t byChairID = 0;
    std::uint8_t bWinLost = 0;
    std::uint8_t bHelp = 0;
    std::uint8_t bHelp2 = 0;

    HALL_RECORD(CMD_CS_TE_SHU_CHU_LI, Packed, 4, HALL_FIELD(byChairID, 0), HALL_FIELD(bWinLost, 1),
                HALL_FIELD(bHelp, 2), HALL_FIELD(bHelp2, 3))
};

// --- bodies the client reads ---

/// The five chip values a player may bet.
struct CMD_SC_CHIP_LIST {
    // Encoding accepts an empty vector (20 zero bytes) or at least five values, of which the first
    // five are written. One to four values throw RecordError.
    std::vector<std::uint32_t> dwChip;

    static CMD_SC_CHIP_LIST Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_CHIP_LIST, Packed, 20, HALL_ARRAY(dwChip, 5, 0))
};

/// Two cards for each of the five chairs and the dealer (the sixth entry).
struct CMD_SC_DEAL_POKER {
    // Entry i starts at byte i * 4, so the dealer's pair, index 5, occupies bytes 20 to 23.
    std::vector<stDealPoker> pokerData;

    static CMD_SC_DEAL_POKER Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_DEAL_POKER, Packed, 24, HALL_ARRAY(pokerData, 6, 0))
};

// The offsets follow from the nested sizes: 4 + 10 * 12 = 124 for historyScore, and 124 + 5 * 12 =
// 184 in total. There are twice as many results as history entries, so one index does not serve
// both vectors.
struct CMD_SC_GAME_END {
    enGameEndType gameEndType = E_GAME_END_TYPE_NULL;
    std::vector<stGameResult> gameResult;     ///< ten
    std::vector<stHistoryScore> historyScore; ///< five

    static CMD_SC_GAME_END Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_GAME_END, Packed, 184, HALL_FIELD(gameEndType, 0), HALL_ARRAY(gameResult, 10, 4),
                HALL_ARRAY(historyScore, 5, 124))
};

/// One chair's state in the free-table scene (50 bytes).
struct stServerPlayerData {
    std::int32_t m_iChip = 0;
    // Empty in a new object but two zeros once that object has been encoded and read back, so the
    // generated operator== reports the two as different. The same holds for the Bytes members
    // below.
    std::vector<std::int32_t> m_iChipList;
    std::uint8_t m_byGroupIndex = 0;
    std::uint8_t m_byGroupCount = 0;
    Bytes bHelp1;
    Bytes m_byPokerData;
    Bytes m_byPokerCount;
    Bytes m_bSurrender;
    std::uint8_t m_bInsurance = 0;
    std::uint8_t m_bPlaying = 0;
    Bytes bHelp2;
    Bytes m_bHasOperatePoker;
    std::uint8_t m_byNotChipCount = 0;
    Bytes bHelp3;
    // Starts at byte 46, which is no multiple of four. Packed accepts that, whereas Aligned would
    // demand AlignUp(46, 4) = 48. Decoding loads the value from a byte pointer through LoadLe.
    enPlayerOperateState m_enPlayerOperateState = E_PLAYER_OPERATE_STATE_NULL;

    static stServerPlayerData Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(stServerPlayerData, Packed, 50, HALL_FIELD(m_iChip, 0), HALL_ARRAY(m_iChipList, 2, 4),
                HALL_FIELD(m_byGroupIndex, 12), HALL_FIELD(m_byGroupCount, 13), HALL_ARRAY(bHelp1, 2, 14),
                HALL_ARRAY(m_byPokerData, 16, 16), HALL_ARRAY(m_byPokerCount, 2, 32),
                HALL_ARRAY(m_bSurrender, 2, 34), HALL_FIELD(m_bInsurance, 36), HALL_FIELD(m_bPlaying, 37),
                HALL_ARRAY(bHelp2, 2, 38), HALL_ARRAY(m_bHasOperatePoker, 2, 40),
                HALL_FIELD(m_byNotChipCount, 42), HALL_ARRAY(bHelp3, 3, 43),
                HALL_FIELD(m_enPlayerOperateState, 46))
};

/// The scene of a table between rounds.
struct CMD_SC_GAME_FREE {
    std::int32_t lCellScore = 0;
    std::uint8_t cbSetCellStatus = 0;
    std::uint8_t byCurrentOperateChairID = 0;
    std::uint8_t bHelp1 = 0;
    std::uint8_t bHelp2 = 0;
    enGameRunState gameRunState = E_GAME_RUN_STATE_NULL;
    enPlayerOperateState zjOperateState = E_PLAYER_OPERATE_STATE_NULL;
    std::int32_t iLeftTime = 0;
    std::vector<std::int32_t> iChip;                  ///< five
    // Player i starts at byte 40 + 50 * i, so the m_enPlayerOperateState of player 2 is at 40 +
    // 100 + 46 = 186. Index 5 exists here but not in iChip or historyScore.
    std::vector<stServerPlayerData> serverPlayerData; ///< six
    // Holds five entries after any read, even of a body that ends before byte 340, so its size
    // does not show whether the entries were received.
    std::vector<stHistoryScore> historyScore;         ///< five

    static CMD_SC_GAME_FREE Read(std::span<const std::uint8_t> bytes);

    // The array offsets chain through the nested sizes: 20 + 5 * 4 = 40, 40 + 6 * 50 = 340 and 340
    // + 5 * 12 = 400. Growing stServerPlayerData by one byte would move historyScore by six.
    HALL_RECORD(CMD_SC_GAME_FREE, Packed, 400, HALL_FIELD(lCellScore, 0), HALL_FIELD(cbSetCellStatus, 4),
                HALL_FIELD(byCurrentOperateChairID, 5), HALL_FIELD(bHelp1, 6), HALL_FIELD(bHelp2, 7),
                HALL_FIELD(gameRunState, 8), HALL_FIELD(zjOperateState, 12), HALL_FIELD(iLeftTime, 16),
                HALL_ARRAY(iChip, 5, 20), HALL_ARRAY(serverPlayerData, 6, 40),
                HALL_ARRAY(historyScore, 5, 340))
};

// Naming a record here instantiates kSize for it and with that runs CheckLayout. A record left out
// is checked only where some code first converts it, so a new one belongs in this list.
static_assert(record::kLayoutsChecked<
              stDealPoker, stGameResult, _SYS_CHEAT, _SYS_PARAM_CONFIG, stHistoryScore, CMD_SC_SMALL_TIP,
              CMD_SC_PLAYER_CHIP, CMD_SC_PLAYER_INSURANCE, CMD_SC_LOOK_ZJ_BLAKC_JACK,
              CMD_SC_PLAYER_BLACK_JACK, CMD_SC_NORMAL_OPERATE, CMD_SC_PLAYER_NORMAL_OPERATE,
              CMD_SC_LOOK_ZJ_SECOND_POKER, CMD_SC_NEW_PLAYER_ENTER_AT_CHIP, CMD_CS_PLAYER_CELLSCORE,
              CMD_CS_PLAYER_CHIP, CMD_CS_PLAYER_INSURANCE, CMD_CS_PLAYER_NORMAL_OPERATE, CMD_CS_TE_SHU_CHU_LI,
              CMD_SC_CHIP_LIST, CMD_SC_DEAL_POKER, CMD_SC_GAME_END, stServerPlayerData, CMD_SC_GAME_FREE>);

} // namespace hall::CMD_BlackJack
