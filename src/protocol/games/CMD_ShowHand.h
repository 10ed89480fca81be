/*
 * Pins each message body of this game to a fixed byte layout. A record pairs plain members with a
 * HALL_RECORD entry that names them again with their offsets and the total size. Array lengths
 * stand only in that entry, because the vector members start out empty. tagCMD_S_History is
 * embedded whole in four other records, so its 80 bytes are part of their offsets. Adding or
 * resizing a field therefore means changing the member, the later offsets and the size together,
 * and a new record also has to join the list in the closing static_assert.
 */
#pragma once
// The two-player show-hand game: constants, sub commands, enumerations and message bodies. Several
// records align their fields (2-byte fields on even offsets, 4-byte ones on multiples of 4); their
// gaps are zero.

#include "protocol/RecordLayout.h"

#include <cstdint>
#include <vector>

namespace hall::CMD_ShowHand {

inline constexpr std::uint8_t GAME_PLAYER = 2;
// Timings, in milliseconds.
inline constexpr int DISPATCH_CARD_MOVIE_TIME = 500;
inline constexpr int OPT_DELAY_TIME = 500;
inline constexpr int OPEN_CARD_TIME = 2000;
inline constexpr int IDI_OPT_WAIT_TIME = 15000;
// Operation flags, combinable.
inline constexpr std::uint8_t OPT_NO = 0;
// Each operation has its own bit, so a set of them fits one byte: OPT_FOLLOW | OPT_DROP is 1 + 16
// = 17, and all five together give 31. The | yields an int, so storing the result in a
// std::uint8_t field narrows it.
inline constexpr std::uint8_t OPT_FOLLOW = 1;
inline constexpr std::uint8_t OPT_ADD = 2;
inline constexpr std::uint8_t OPT_PASS = 4;
inline constexpr std::uint8_t OPT_SHOW_HAND = 8;
inline constexpr std::uint8_t OPT_DROP = 16;
// Two players with five cards give the 10 bytes of the cbCard arrays below, but those layouts
// spell out 10 themselves, so changing this constant does not resize them.
inline constexpr int MAX_CARD_CNT = 5;
inline constexpr int FULL_CNT = 28;
// Game states.
inline constexpr std::uint8_t GS_FREE = 0;
inline constexpr std::uint8_t GS_PLAYING = 100;
inline constexpr std::uint8_t GS_OPEN_CARD = 101;

// Sub commands, server to client.
inline constexpr std::uint16_t CMD_S_CHIP_BASE = 1;
inline constexpr std::uint16_t CMD_S_DISPATCH_CARD = 2;
inline constexpr std::uint16_t CMD_S_NOTIFY_OPT = 3;
inline constexpr std::uint16_t CMD_S_OPEN_CARD = 4;
inline constexpr std::uint16_t CMD_S_END_SCORE = 5;
inline constexpr std::uint16_t CMD_S_OPT_RLT = 6;
inline constexpr std::uint16_t CMD_S_ASK_SET_CELL_SOCRE = 7;
inline constexpr std::uint16_t CMD_S_SET_CELL_SOCRE_OK = 8;
inline constexpr std::uint16_t CMD_S_NOTIFY_GAME_OVER = 9;
// The numbering jumps from 9 to 16 here; 10 to 15 name nothing in this list.
inline constexpr std::uint16_t CMD_S_GET_OTHERSCORE = 16;
inline constexpr std::uint16_t CMD_S_GET_MAXUSER = 17;

/// The client-to-server sub commands, fields set by the constructor.
struct CMD_ShowHand {
    // These are ordinary members, so reading them takes an instance of the struct. 80 and 81 lie
    // outside the 1 to 17 used by the server's list.
    std::uint16_t CMD_C_OPT = 80;
    std::uint16_t CMD_C_SET_CELL_SCORE = 81;
};

enum ECARD_COLOR : std::int32_t { eColorErr = 0, eDiomand = 1, eClub = 2, eHeart = 3, eSpade = 4 };
// The std::int32_t base makes each value four bytes wide, which tagCMD_S_OpenCard relies on for
// its eCardType array. The enum is unscoped, so its names land directly in the namespace and must
// differ from those of the other enums.
enum ECARD_TYPE : std::int32_t {
    eTypeErr = 0,
    eSingle = 1,
    eDouble = 2,
    eTwoDouble = 3,
    eThree = 4,
    eShunZi = 5,
    eTongHua = 6,
    eHuLu = 7,
    eFourCard = 8,
    eTongHuaShun = 9,
    eHuangJiaShun = 10,
};
enum SET_CELL_STATUS : std::int32_t { SETCELL_ASK = 0, SETCELL_ALLOW = 1, SETCELL_NO_SET = 2 };

using Bytes = std::vector<std::uint8_t>;

struct tagCMD_S_GetMaxUser {
    std::uint32_t dwUserID = 0;
    std::uint16_t wChairID = 0;
    std::uint8_t bMaxUser = 0;
    std::uint8_t bNewUser = 0;

    // 4 + 2 + 1 + 1 = 8, with every field on its natural offset, so packing leaves no gap to
    // account for.
    HALL_RECORD(tagCMD_S_GetMaxUser, Packed, 8, HALL_FIELD(dwUserID, 0), HALL_FIELD(wChairID, 4),
                HALL_FIELD(bMaxUser, 6), HALL_FIELD(bNewUser, 7))
};

struct tagCMD_S_PlayerInfo {
    std::int32_t lOtherLeft = 0;

    HALL_RECORD(tagCMD_S_PlayerInfo, Packed, 4, HALL_FIELD(lOtherLeft, 0))
};

struct tagCMD_S_CHIP_BASE {
    std::int32_t iCellScore = 0;
    std::int32_t iMaxChip = 0;
    std::uint16_t wBankerID = 0;

    // The fields end at 10; two trailing bytes bring the size to 12, a multiple of 4.
    HALL_RECORD(tagCMD_S_CHIP_BASE, Aligned, 12, HALL_FIELD(iCellScore, 0), HALL_FIELD(iMaxChip, 4),
                HALL_FIELD(wBankerID, 8))
};

struct tagCMD_S_DispatchCard {
    std::int32_t cbIndex = 0;
    Bytes cbCardData;

    // cbIndex is a 4-byte integer despite its prefix, so the two card bytes sit at 4 and 5, and
    // two trailing bytes fill the record up to 8.
    HALL_RECORD(tagCMD_S_DispatchCard, Aligned, 8, HALL_FIELD(cbIndex, 0), HALL_ARRAY(cbCardData, 2, 4))
};

struct tagCMD_S_NotifyOpt {
    std::uint16_t wChairID = 0;
    std::uint8_t cbOptType = 0;
    std::int32_t iMaxChip = 0;
    std::int32_t iMaxGameChip = 0;
    std::int32_t iCurChip = 0;

    // Byte 3 is a gap: cbOptType ends there, and iMaxChip has to start on a multiple of 4.
    HALL_RECORD(tagCMD_S_NotifyOpt, Aligned, 16, HALL_FIELD(wChairID, 0), HALL_FIELD(cbOptType, 2),
                HALL_FIELD(iMaxChip, 4), HALL_FIELD(iMaxGameChip, 8), HALL_FIELD(iCurChip, 12))
};

struct tagCMD_S_OpenCard {
    Bytes cbCard;
    std::vector<ECARD_TYPE> eCardType;

    // The ten card bytes end at 10, so the card types start at 12, after a two-byte gap: 12 + 2 x
    // 4 = 20.
    HALL_RECORD(tagCMD_S_OpenCard, Aligned, 20, HALL_ARRAY(cbCard, 10, 0), HALL_ARRAY(eCardType, 2, 12))
};

struct tagCMD_S_History {
    Bytes szName;
    std::vector<std::int32_t> iLastScore;
    std::vector<std::int32_t> iTotalScore;

    // 64 + 2 x 4 + 2 x 4 = 80. As 80 is a multiple of 4, embedding this record leaves the 4-byte
    // alignment of the fields after it intact.
    HALL_RECORD(tagCMD_S_History, Packed, 80, HALL_ARRAY(szName, 64, 0), HALL_ARRAY(iLastScore, 2, 64),
                HALL_ARRAY(iTotalScore, 2, 72))
};

struct tagCMD_S_EndScore {
    Bytes szName;
    Bytes szCardStyle;
    std::vector<std::int32_t> iScore;
    tagCMD_S_History his_score;

    // The embedded history starts at 64 + 64 + 2 x 4 = 136 and closes the record at 136 + 80 =
    // 216.
    HALL_RECORD(tagCMD_S_EndScore, Packed, 216, HALL_ARRAY(szName, 64, 0), HALL_ARRAY(szCardStyle, 64, 64),
                HALL_ARRAY(iScore, 2, 128), HALL_FIELD(his_score, 136))
};

struct tagCMD_S_OPT_RLT {
    std::uint16_t wChairID = 0;
    std::uint8_t cbOptType = 0;
    std::int32_t iCurChip = 0;
    std::int32_t iThisTurnChip = 0;
    std::int32_t iGameMaxChip = 0;

    // The size and the first two offsets equal those of tagCMD_S_NotifyOpt, but iCurChip is at 4
    // here and at 12 there, so the two bodies are not interchangeable.
    HALL_RECORD(tagCMD_S_OPT_RLT, Aligned, 16, HALL_FIELD(wChairID, 0), HALL_FIELD(cbOptType, 2),
                HALL_FIELD(iCurChip, 4), HALL_FIELD(iThisTurnChip, 8), HALL_FIELD(iGameMaxChip, 12))
};

struct tagGameStatusFree {
    std::int32_t iCellScore = 0;
    tagCMD_S_History his_score;
    std::uint16_t wBankerChairID = 0;
    std::int32_t iThisTurnChip = 0;

    // The history covers 4 to 83. wBankerChairID takes 84 and 85, then a two-byte gap puts
    // iThisTurnChip at 88.
    HALL_RECORD(tagGameStatusFree, Aligned, 92, HALL_FIELD(iCellScore, 0), HALL_FIELD(his_score, 4),
                HALL_FIELD(wBankerChairID, 84), HALL_FIELD(iThisTurnChip, 88))
};

struct tagGameStatusPlaying {
    std::uint16_t wBankerChairID = 0;
    std::int32_t iCellScore = 0;
    Bytes cbCard;
    std::vector<std::int32_t> iCardCnt;
    std::vector<std::int32_t> iChipGold;
    std::int32_t iCurChip = 0;
    std::uint16_t wCurOptUser = 0;
    std::uint8_t cbOptType = 0;
    Bytes bActive;
    std::int32_t iMaxCurrentChip = 0;
    std::int32_t iMaxGameChip = 0;
    tagCMD_S_History his_score;
    std::int32_t iThisTurnChip = 0;
    std::uint8_t cbShowHand = 0;

    // There are gaps at 2-3, 18-19 and 45-47. bActive holds single bytes and so may start at the
    // odd offset 43, right after cbOptType; it ends at 45, and the next 4-byte field moves to 48.
    // The history runs from 56 to 135, and three trailing bytes after cbShowHand bring the size to
    // 144.
    HALL_RECORD(tagGameStatusPlaying, Aligned, 144, HALL_FIELD(wBankerChairID, 0), HALL_FIELD(iCellScore, 4),
                HALL_ARRAY(cbCard, 10, 8), HALL_ARRAY(iCardCnt, 2, 20), HALL_ARRAY(iChipGold, 2, 28),
                HALL_FIELD(iCurChip, 36), HALL_FIELD(wCurOptUser, 40), HALL_FIELD(cbOptType, 42),
                HALL_ARRAY(bActive, 2, 43), HALL_FIELD(iMaxCurrentChip, 48), HALL_FIELD(iMaxGameChip, 52),
                HALL_FIELD(his_score, 56), HALL_FIELD(iThisTurnChip, 136), HALL_FIELD(cbShowHand, 140))
};

struct tagGameStatusOpenCard {
    std::uint16_t wBankerChairID = 0;
    std::int32_t iCellScore = 0;
    Bytes cbCard;
    std::vector<std::int32_t> iCardCnt;
    std::vector<std::int32_t> iChipGold;
    Bytes bActive;
    std::int32_t iMaxChip = 0;
    tagCMD_S_History his_score;
    std::int32_t iThisTurnChip = 0;

    // The offsets match tagGameStatusPlaying up to iChipGold, which ends at 36, and differ from
    // there on: bActive comes at 36, and a two-byte gap puts iMaxChip at 40. The history fills 44
    // to 123.
    HALL_RECORD(tagGameStatusOpenCard, Aligned, 128, HALL_FIELD(wBankerChairID, 0), HALL_FIELD(iCellScore, 4),
                HALL_ARRAY(cbCard, 10, 8), HALL_ARRAY(iCardCnt, 2, 20), HALL_ARRAY(iChipGold, 2, 28),
                HALL_ARRAY(bActive, 2, 36), HALL_FIELD(iMaxChip, 40), HALL_FIELD(his_score, 44),
                HALL_FIELD(iThisTurnChip, 124))
};

struct tagCMD_C_OPT {
    std::int32_t iChip = 0;
    std::uint8_t cbOptType = 0;

    // iChip comes before cbOptType here, unlike in the server's records, where the operation
    // precedes the chips. Three trailing bytes bring 5 up to 8.
    HALL_RECORD(tagCMD_C_OPT, Aligned, 8, HALL_FIELD(iChip, 0), HALL_FIELD(cbOptType, 4))
};

struct tagCMD_C_SetCellScore {
    std::int32_t lCellScore = 0;
    std::int32_t lLimitScore = 0;

    HALL_RECORD(tagCMD_C_SetCellScore, Packed, 8, HALL_FIELD(lCellScore, 0), HALL_FIELD(lLimitScore, 4))
};

// Evaluated at compile time, so a false result stops the build of any source that includes this
// header.
static_assert(
    record::kLayoutsChecked<tagCMD_S_GetMaxUser, tagCMD_S_PlayerInfo, tagCMD_S_CHIP_BASE,
                            tagCMD_S_DispatchCard, tagCMD_S_NotifyOpt, tagCMD_S_OpenCard, tagCMD_S_History,
                            tagCMD_S_EndScore, tagCMD_S_OPT_RLT, tagGameStatusFree, tagGameStatusPlaying,
                            tagGameStatusOpenCard, tagCMD_C_OPT, tagCMD_C_SetCellScore>);

} // namespace hall::CMD_ShowHand
