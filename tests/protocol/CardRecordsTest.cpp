// Card game bodies (blackjack, landlord, show-hand): filled records convert to the bytes of their
// tables and back, short bodies read as zeros, and the landlord bid's byte runs stay inside the body.

#include "ByteChecks.h"
#include "protocol/CommonFunctions.h"
#include "protocol/games/CMD_BlackJack.h"
#include "protocol/games/CMD_DouDiZhu.h"
#include "protocol/games/CMD_ShowHand.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;
using test::Converted;
using test::RoundTrip;
using test::RunAt;
using test::Seq;
using test::SizeCase;
using test::ZeroRange;

// Converts a default record of each type, so arrays that were never filled still have to take
// their full width. CMD_SC_GAME_END, for one, is 4 + 10 * 12 + 5 * 12 = 184 bytes, and
// CMD_SC_GAME_FREE is 40 + 6 * 50 + 5 * 12 = 400.
TEST(CardRecordSizes, BlackJack) {
    using namespace CMD_BlackJack;
    const SizeCase cases[] = {
        {"stDealPoker", Converted<stDealPoker>(), 4},
        {"stGameResult", Converted<stGameResult>(), stGameResultLeng},
        {"_SYS_CHEAT", Converted<_SYS_CHEAT>(), 8},
        {"_SYS_PARAM_CONFIG", Converted<_SYS_PARAM_CONFIG>(), 36},
        {"stHistoryScore", Converted<stHistoryScore>(), stHistoryScoreLeng},
        {"CMD_SC_SMALL_TIP", Converted<CMD_SC_SMALL_TIP>(), 4},
        {"CMD_SC_PLAYER_CHIP", Converted<CMD_SC_PLAYER_CHIP>(), 8},
        {"CMD_SC_PLAYER_INSURANCE", Converted<CMD_SC_PLAYER_INSURANCE>(), 4},
        {"CMD_SC_LOOK_ZJ_BLAKC_JACK", Converted<CMD_SC_LOOK_ZJ_BLAKC_JACK>(), 4},
        {"CMD_SC_PLAYER_BLACK_JACK", Converted<CMD_SC_PLAYER_BLACK_JACK>(), 4},
        {"CMD_SC_NORMAL_OPERATE", Converted<CMD_SC_NORMAL_OPERATE>(), 4},
        {"CMD_SC_PLAYER_NORMAL_OPERATE", Converted<CMD_SC_PLAYER_NORMAL_OPERATE>(), 12},
        {"CMD_SC_LOOK_ZJ_SECOND_POKER", Converted<CMD_SC_LOOK_ZJ_SECOND_POKER>(), 1},
        {"CMD_SC_NEW_PLAYER_ENTER_AT_CHIP", Converted<CMD_SC_NEW_PLAYER_ENTER_AT_CHIP>(), 1},
        {"CMD_CS_PLAYER_CELLSCORE", Converted<CMD_CS_PLAYER_CELLSCORE>(), 4},
        {"CMD_CS_PLAYER_CHIP", Converted<CMD_CS_PLAYER_CHIP>(), 4},
        {"CMD_CS_PLAYER_INSURANCE", Converted<CMD_CS_PLAYER_INSURANCE>(), 4},
        {"CMD_CS_PLAYER_NORMAL_OPERATE", Converted<CMD_CS_PLAYER_NORMAL_OPERATE>(), 4},
        {"CMD_CS_TE_SHU_CHU_LI", Converted<CMD_CS_TE_SHU_CHU_LI>(), 4},
        {"CMD_SC_CHIP_LIST", Converted<CMD_SC_CHIP_LIST>(), 20},
        {"CMD_SC_DEAL_POKER", Converted<CMD_SC_DEAL_POKER>(), 24},
        {"CMD_SC_GAME_END", Converted<CMD_SC_GAME_END>(), 184},
        {"stServerPlayerData", Converted<stServerPlayerData>(), stServerPlayerDataSize},
        {"CMD_SC_GAME_FREE", Converted<CMD_SC_GAME_FREE>(), 400},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.converted, c.expected) << c.record;
}

// The landlord records are packed, which gives sizes such as 29 = 1 + 2 + 2 + 20 + 4 for
// CMD_S_OutCard, while the show-hand sizes are multiples of 4 because their fields are aligned,
// with gaps where needed. CMD_S_LandScore has no row, as its length varies with its card runs.
TEST(CardRecordSizes, LandlordAndShowHand) {
    using namespace CMD_DouDiZhu;
    using namespace CMD_ShowHand;
    const SizeCase cases[] = {
        {"CMD_S_StatusPassTime", Converted<CMD_S_StatusPassTime>(), 4},
        {"CMD_S_SendCard", Converted<CMD_S_SendCard>(), 19},
        {"CMD_S_LSNotify", Converted<CMD_S_LSNotify>(), 5},
        {"CMD_S_GameStart", Converted<CMD_S_GameStart>(), 69},
        {"CMD_S_OutCard", Converted<CMD_S_OutCard>(), 29},
        {"CMD_S_PassCard", Converted<CMD_S_PassCard>(), 9},
        {"CMD_S_SYS_OPT", Converted<CMD_S_SYS_OPT>(), 3},
        {"CMD_C_UserTrustee", Converted<CMD_C_UserTrustee>(), 3},
        {"CMD_C_LandScore", Converted<CMD_C_LandScore>(), 1},
        {"CMD_C_OutCard", Converted<CMD_C_OutCard>(), 21},
        {"CMD_C_CellScore", Converted<CMD_C_CellScore>(), 8},
        {"CMD_C_ASKGOOD", Converted<CMD_C_ASKGOOD>(), 34},
        {"CMD_S_StatusFree", Converted<CMD_S_StatusFree>(), 64},
        {"CMD_S_StatusScore", Converted<CMD_S_StatusScore>(), 137},
        {"CMD_S_StatusPlay", Converted<CMD_S_StatusPlay>(), 169},
        {"CMD_S_SendAllCard", Converted<CMD_S_SendAllCard>(), 65},
        {"CMD_S_GameEnd", Converted<CMD_S_GameEnd>(), 175},
        {"tagCMD_S_GetMaxUser", Converted<tagCMD_S_GetMaxUser>(), 8},
        {"tagCMD_S_PlayerInfo", Converted<tagCMD_S_PlayerInfo>(), 4},
        {"tagCMD_S_CHIP_BASE", Converted<tagCMD_S_CHIP_BASE>(), 12},
        {"tagCMD_S_DispatchCard", Converted<tagCMD_S_DispatchCard>(), 8},
        {"tagCMD_S_NotifyOpt", Converted<tagCMD_S_NotifyOpt>(), 16},
        {"tagCMD_S_OpenCard", Converted<tagCMD_S_OpenCard>(), 20},
        {"tagCMD_S_History", Converted<tagCMD_S_History>(), 80},
        {"tagCMD_S_EndScore", Converted<tagCMD_S_EndScore>(), 216},
        {"tagCMD_S_OPT_RLT", Converted<tagCMD_S_OPT_RLT>(), 16},
        {"tagGameStatusFree", Converted<tagGameStatusFree>(), 92},
        {"tagGameStatusPlaying", Converted<tagGameStatusPlaying>(), 144},
        {"tagGameStatusOpenCard", Converted<tagGameStatusOpenCard>(), 128},
        {"tagCMD_C_OPT", Converted<tagCMD_C_OPT>(), 8},
        {"tagCMD_C_SetCellScore", Converted<tagCMD_C_SetCellScore>(), 8},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.converted, c.expected) << c.record;
}

// --- blackjack ---

TEST(BlackJackRecords, PlayerOperationWithNestedCard) {
    using namespace CMD_BlackJack;
    // Layout: the enumeration in bytes 0 to 3, the nested card in 4 to 7, then the chair and three
    // flags in one byte each, 12 bytes in all.
    CMD_SC_PLAYER_NORMAL_OPERATE op;
    op.playerNormalOperate = E_PLAYER_NORMAL_OPERATE_HIT_POKER;
    op.pokerData = {0x21, 0x32, 0, 0};
    op.byChairID = 3;
    op.bBustPoker = 1;
    op.b21 = 0;
    op.bSelfStopPoker = 1;
    const Bytes b = RoundTrip(op);
    EXPECT_LE_AT(b, 0, 4, 4);
    EXPECT_LE_AT(b, 4, 1, 0x21);
    EXPECT_LE_AT(b, 5, 1, 0x32);
    EXPECT_LE_AT(b, 8, 1, 3);
    EXPECT_LE_AT(b, 9, 1, 1);
    EXPECT_LE_AT(b, 11, 1, 1);
}

TEST(BlackJackRecords, EnumerationsKeepAnyValue) {
    using namespace CMD_BlackJack;
    // Little-endian 0x7FFFFFFF. The number has to pass through reading and writing unchanged,
    // whether or not the enumeration names it.
    Bytes wire = {0xFF, 0xFF, 0xFF, 0x7F};
    const auto op = CommonFunctions::BytesToObject<CMD_CS_PLAYER_NORMAL_OPERATE>(wire);
    EXPECT_EQ(static_cast<std::int32_t>(op.playerNormalOperate), 0x7FFFFFFF);
    EXPECT_EQ(CommonFunctions::ObjectToBytes(op), wire);
}

TEST(BlackJackRecords, GameFreePlacesEachChairAtFiftyBytes) {
    using namespace CMD_BlackJack;
    // A 40-byte head, six chairs of 50 bytes from 40, then five history entries of 12 bytes from
    // 340. The third chair's state is at 40 + 50 * 2 + 46 = 186.
    Bytes wire(400, 0);
    wire[186] = 7;            // the third chair's m_enPlayerOperateState
    wire[40 + 50 * 5] = 0x11; // the sixth chair's m_iChip
    wire[340] = 1;            // the first history entry is valid
    wire[399] = 0x40;         // the last history entry's total, high byte
    const CMD_SC_GAME_FREE free = CMD_SC_GAME_FREE::Read(wire);
    ASSERT_EQ(free.serverPlayerData.size(), 6u);
    EXPECT_EQ(free.serverPlayerData[2].m_enPlayerOperateState, E_PLAYER_OPERATE_STATE_NORMAL_OPERATE);
    // The second chair's bytes were left zero, and a zero state reads as this enumerator.
    EXPECT_EQ(free.serverPlayerData[1].m_enPlayerOperateState, E_PLAYER_OPERATE_STATE_CHIP);
    EXPECT_EQ(free.serverPlayerData[5].m_iChip, 0x11);
    ASSERT_EQ(free.historyScore.size(), 5u);
    EXPECT_EQ(free.historyScore[0].bValid, 1);
    // The last entry starts at 340 + 12 * 4 = 388 and its total at 396, so byte 399 is the top one
    // and 0x40 there gives 0x40000000.
    EXPECT_EQ(free.historyScore[4].iTotalWinGameGold, 0x40000000);
    EXPECT_EQ(CommonFunctions::ObjectToBytes(free), wire);
}

TEST(BlackJackRecords, ServerPlayerDataOffsets) {
    using namespace CMD_BlackJack;
    stServerPlayerData p;
    p.m_iChip = 1000;
    p.m_iChipList = {10, 20};
    p.m_byGroupIndex = 1;
    p.m_byGroupCount = 2;
    p.m_byPokerData = Seq(16, 0x41);
    p.m_byPokerCount = {3, 4};
    p.m_bSurrender = {0, 1};
    p.m_bInsurance = 1;
    p.m_bPlaying = 1;
    p.m_bHasOperatePoker = {1, 0};
    p.m_byNotChipCount = 2;
    p.m_enPlayerOperateState = E_PLAYER_OPERATE_STATE_AUTO_ADD_POKER;
    const Bytes b = CommonFunctions::ObjectToBytes(p);
    EXPECT_LE_AT(b, 0, 4, 1000);
    EXPECT_LE_AT(b, 4, 4, 10);
    EXPECT_LE_AT(b, 8, 4, 20);
    EXPECT_LE_AT(b, 12, 1, 1);
    EXPECT_LE_AT(b, 13, 1, 2);
    EXPECT_TRUE(ZeroRange(b, 14, 16)); // bHelp1 left absent
    EXPECT_TRUE(RunAt(b, 16, Seq(16, 0x41)));
    EXPECT_LE_AT(b, 32, 1, 3);
    EXPECT_LE_AT(b, 35, 1, 1);
    EXPECT_LE_AT(b, 36, 1, 1);
    EXPECT_LE_AT(b, 37, 1, 1);
    EXPECT_LE_AT(b, 40, 1, 1);
    EXPECT_LE_AT(b, 42, 1, 2);
    // The state starts at 46, which is not a multiple of 4: the record is packed, and this field
    // ends it at 50 bytes.
    EXPECT_LE_AT(b, 46, 4, 8);
    // bHelp1 was written empty and comes back as two zero bytes, so the helper arrays are emptied
    // again before the records are compared.
    stServerPlayerData back = stServerPlayerData::Read(b);
    EXPECT_EQ(back.bHelp1, Bytes(2, 0));
    back.bHelp1.clear();
    back.bHelp2.clear();
    back.bHelp3.clear();
    EXPECT_EQ(back, p);
}

TEST(BlackJackRecords, GameEndHasTenResultsAndFiveHistories) {
    using namespace CMD_BlackJack;
    // Ten results of 12 bytes from 4, then five history entries of 12 from 124. The tenth result
    // begins at 4 + 108 = 112 with its score 8 bytes in, at 120; the fifth history entry begins at
    // 172 with the chair at 173.
    Bytes wire(184, 0);
    wire[0] = 1;                 // normal end
    wire[4 + 12 * 9] = 2;        // the tenth result: lost
    wire[4 + 12 * 9 + 8] = 0x64; // ... of 100
    wire[124 + 12 * 4 + 1] = 4;  // the fifth history entry's chair
    const CMD_SC_GAME_END end = CMD_SC_GAME_END::Read(wire);
    EXPECT_EQ(end.gameEndType, E_GAME_END_TYPE_NORMAL);
    ASSERT_EQ(end.gameResult.size(), 10u);
    EXPECT_EQ(end.gameResult[9].bPlayerWin, E_PLAYER_WIN_LOST);
    EXPECT_EQ(end.gameResult[9].iWinGameGold, 100);
    ASSERT_EQ(end.historyScore.size(), 5u);
    EXPECT_EQ(end.historyScore[4].byChairID, 4);
}

TEST(BlackJackRecords, ShortBodiesReadAsZeros) {
    using namespace CMD_BlackJack;
    const Bytes shortList = {0xE8, 0x03, 0, 0, 0x10, 0x27}; // 1000, then half of 10000
    const CMD_SC_CHIP_LIST list = CMD_SC_CHIP_LIST::Read(shortList);
    // The second number lacks its two high bytes; they count as zero, and 0x2710 alone is already
    // 10000. The three numbers after it are absent altogether and read as 0.
    EXPECT_EQ(list.dwChip, (std::vector<std::uint32_t>{1000, 10000, 0, 0, 0}));
    // Even an empty body gives the full six cards, so they can be indexed without checking the
    // body's length.
    const CMD_SC_DEAL_POKER deal = CMD_SC_DEAL_POKER::Read({});
    ASSERT_EQ(deal.pokerData.size(), 6u);
    EXPECT_EQ(deal.pokerData[5], stDealPoker{});
    Bytes longer(30, 0xAB); // trailing bytes are ignored
    EXPECT_EQ(CMD_SC_DEAL_POKER::Read(longer).pokerData[5].bHelp2, 0xAB);
}

// --- landlord ---

TEST(LandlordRecords, UnalignedFieldsOfTheRecords) {
    using namespace CMD_DouDiZhu;
    // The two bytes of each user number differ, so a swapped byte order or a one-byte shift shows.
    // With the one-byte count in front, wCurrentUser falls on 1, wOutCardUser on 3, the cards on 5
    // and the timeout on 25.
    CMD_S_OutCard out;
    out.bCardCount = 2;
    out.wCurrentUser = 0x0102;
    out.wOutCardUser = 0x0304;
    out.bCardData = Seq(20, 0x30);
    out.iTimeOut = 0x05060708;
    const Bytes b = RoundTrip(out);
    EXPECT_LE_AT(b, 1, 2, 0x0102);
    EXPECT_LE_AT(b, 3, 2, 0x0304);
    EXPECT_TRUE(RunAt(b, 5, Seq(20, 0x30)));
    EXPECT_LE_AT(b, 25, 4, 0x05060708);

    CMD_S_GameStart start;
    start.wLandUser = 2;
    start.bCardData = Seq(60, 1);
    start.bBackCard = {0x11, 0x12, 0x13};
    start.iTimeOut = 30;
    const Bytes s = RoundTrip(start);
    // 2 bytes of user and 60 of cards put the back cards at 62; three more bytes put the timeout
    // at 65.
    EXPECT_TRUE(RunAt(s, 62, {0x11, 0x12, 0x13}));
    EXPECT_LE_AT(s, 65, 4, 30);
}

TEST(LandlordRecords, StatusPlayOffsets) {
    using namespace CMD_DouDiZhu;
    CMD_S_StatusPlay play;
    play.lTurnScore = {-1, 2, 3};
    play.lCollectScore = {4, 5, 6};
    play.wLandUser = 1;
    play.wBombTime = 2;
    play.lCellScore = 100;
    play.wCurrentUser = 2;
    play.cbMatchPrizesCount11 = 0x0B0B;
    play.bAndroidUser = 1;
    play.bBackCard = {7, 8, 9};
    play.bCardData = Seq(60, 0x20);
    play.bTurnCardCount = 5;
    play.bTurnCardData = Seq(20, 0x60);
    play.bScoreInfo = {1, 2, 3};
    const Bytes b = RoundTrip(play);
    EXPECT_LE_AT(b, 0, 8, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_LE_AT(b, 40, 8, 6);
    EXPECT_LE_AT(b, 52, 4, 100);
    EXPECT_LE_AT(b, 70, 2, 0x0B0B);
    EXPECT_LE_AT(b, 72, 1, 1);
    EXPECT_TRUE(RunAt(b, 73, {7, 8, 9}));
    EXPECT_TRUE(RunAt(b, 76, Seq(60, 0x20)));
    // An array left empty still takes up its width; otherwise the turn count at 139 and the fields
    // after it would slide forward.
    EXPECT_TRUE(ZeroRange(b, 136, 139)); // bCardCount left absent
    EXPECT_LE_AT(b, 139, 1, 5);
    EXPECT_TRUE(RunAt(b, 140, Seq(20, 0x60)));
    EXPECT_TRUE(RunAt(b, 166, {1, 2, 3}));
}

TEST(LandlordRecords, GameEndKeepsThreeCardBytes) {
    using namespace CMD_DouDiZhu;
    // The card run covers 166 to 168 with a zero in its middle, so the reader must not stop at a
    // zero byte, and must leave 169 to bChunTian. The all-zero name likewise keeps its 96 bytes.
    Bytes wire(175, 0);
    wire[166] = 0x31;
    wire[168] = 0x33;
    wire[169] = 1; // bChunTian
    wire[174] = 1; // bShowPrizes
    const CMD_S_GameEnd end = CMD_S_GameEnd::Read(wire);
    EXPECT_EQ(end.bCardData, (Bytes{0x31, 0, 0x33}));
    EXPECT_EQ(end.bChunTian, 1);
    EXPECT_EQ(end.bShowPrizes, 1);
    EXPECT_EQ(end.szName.size(), 96u);
}

TEST(LandlordRecords, LandScoreRunsFollowTheirPrefixes) {
    using namespace CMD_DouDiZhu;
    CMD_S_LandScore score;
    score.wLSUser = 2;
    score.cbActionMask = 5;
    score.cbCardData = Seq(17, 1);
    score.cbBackCard = {40, 41, 42};
    const Bytes wire = score.GetBytes();
    // A 3-byte head, then each run behind its own 2-byte count: the first count is at 3, its 17
    // cards from 5, the second count at 22 and its 3 cards from 24, 27 bytes in all.
    ASSERT_EQ(wire.size(), 3u + 2 + 17 + 2 + 3);
    EXPECT_LE_AT(wire, 3, 2, 17);
    EXPECT_LE_AT(wire, 22, 2, 3);
    EXPECT_EQ(CMD_S_LandScore::Read(wire), score);

    struct Case {
        const char* what;
        Bytes wire;
        std::size_t cards;
        std::size_t back;
    };
    // A run yields the smaller of its count and the bytes that remain. Cut to 10 bytes, the body
    // has 10 - 5 = 5 cards of the 17 announced; a count of 0xFFFF with one byte behind it gives 1.
    // Half a count is no count, so the run is empty.
    const Case cases[] = {
        {"second run cut short", Bytes(wire.begin(), wire.end() - 2), 17, 1},
        {"first run cut short", Bytes(wire.begin(), wire.begin() + 10), 5, 0},
        {"prefix past the body", {2, 0, 5, 0xFF, 0xFF, 9}, 1, 0},
        {"no runs", {2, 0, 5}, 0, 0},
        {"half a prefix", {2, 0, 5, 3}, 0, 0},
        {"short head", {2}, 0, 0},
    };
    for (const Case& c : cases) {
        const CMD_S_LandScore read = CMD_S_LandScore::Read(c.wire);
        EXPECT_EQ(read.cbCardData.size(), c.cards) << c.what;
        EXPECT_EQ(read.cbBackCard.size(), c.back) << c.what;
    }
}

// --- show-hand ---

TEST(ShowHandRecords, AlignedRecordsHaveZeroGaps) {
    using namespace CMD_ShowHand;
    // Fields with all bits set make a gap stand out: 4 + 4 + 2 = 10 bytes of data, then two zero
    // bytes up to 12.
    const Bytes base = RoundTrip(tagCMD_S_CHIP_BASE{-1, -1, 0xFFFF});
    EXPECT_TRUE(ZeroRange(base, 10, 12));
    const Bytes notify = RoundTrip(tagCMD_S_NotifyOpt{0xFFFF, 0xFF, -1, -1, -1});
    EXPECT_LE_AT(notify, 2, 1, 0xFF);
    EXPECT_TRUE(ZeroRange(notify, 3, 4));
    EXPECT_LE_AT(notify, 4, 4, 0xFFFFFFFF);
    const Bytes open = RoundTrip(tagCMD_S_OpenCard{Seq(10, 1), {eHuLu, eHuangJiaShun}});
    EXPECT_TRUE(ZeroRange(open, 10, 12));
    EXPECT_LE_AT(open, 12, 4, 7);
    EXPECT_LE_AT(open, 16, 4, 10);
    // The two option flags combine to 10 in the one byte at 4; three gap bytes round the record up
    // to 8.
    const Bytes opt = RoundTrip(tagCMD_C_OPT{-1, OPT_SHOW_HAND | OPT_ADD});
    EXPECT_LE_AT(opt, 4, 1, 10);
    EXPECT_TRUE(ZeroRange(opt, 5, 8));
}

TEST(ShowHandRecords, PlayingStateWithHistory) {
    using namespace CMD_ShowHand;
    tagGameStatusPlaying playing;
    playing.wBankerChairID = 0xFFFF;
    playing.iCellScore = 10;
    playing.cbCard = Seq(10, 0x11);
    playing.iCardCnt = {2, 3};
    playing.iChipGold = {100, 200};
    playing.iCurChip = 50;
    playing.wCurOptUser = 1;
    playing.cbOptType = OPT_FOLLOW;
    playing.bActive = {1, 1};
    playing.iMaxCurrentChip = 500;
    playing.iMaxGameChip = 1000;
    playing.his_score = {Seq(64, 0x61), {1, -1}, {2, -2}};
    playing.iThisTurnChip = 70;
    playing.cbShowHand = 1;
    // Gaps fall where a 4-byte number follows shorter fields: after the 2-byte banker at 2, after
    // ten cards at 18, and after the flags at 45. The three bytes after cbShowHand round 141 up to
    // 144.
    const Bytes b = RoundTrip(playing);
    ASSERT_EQ(b.size(), 144u);
    EXPECT_TRUE(ZeroRange(b, 2, 4));
    EXPECT_TRUE(ZeroRange(b, 18, 20));
    EXPECT_LE_AT(b, 20, 4, 2);
    EXPECT_LE_AT(b, 42, 1, 1);
    EXPECT_TRUE(RunAt(b, 43, {1, 1}));
    EXPECT_TRUE(ZeroRange(b, 45, 48));
    EXPECT_TRUE(RunAt(b, 56, Seq(64, 0x61)));
    // The history starts at 56 with a 64-byte run, so the last scores lie at 120 and 124; the
    // second is -1.
    EXPECT_LE_AT(b, 56 + 68, 4, 0xFFFFFFFF);
    EXPECT_LE_AT(b, 136, 4, 70);
    EXPECT_LE_AT(b, 140, 1, 1);
    EXPECT_TRUE(ZeroRange(b, 141, 144));

    // Mostly left unfilled, so the checks show that later offsets do not depend on which arrays
    // were set. The history starts at 44, and its total scores lie 72 bytes in.
    tagGameStatusOpenCard openCard;
    openCard.bActive = {1, 0};
    openCard.iMaxChip = 9;
    openCard.his_score.iTotalScore = {5, 6};
    openCard.iThisTurnChip = 3;
    const Bytes o = RoundTrip(openCard);
    EXPECT_LE_AT(o, 36, 1, 1);
    EXPECT_TRUE(ZeroRange(o, 38, 40));
    EXPECT_LE_AT(o, 40, 4, 9);
    EXPECT_LE_AT(o, 44 + 72, 4, 5);
    EXPECT_LE_AT(o, 124, 4, 3);
}

TEST(ShowHandRecords, EndScoreAndClientCommands) {
    using namespace CMD_ShowHand;
    tagCMD_S_EndScore end;
    end.iScore = {-5, 5};
    end.his_score.iLastScore = {7, 8};
    const Bytes b = RoundTrip(end);
    EXPECT_TRUE(ZeroRange(b, 0, 128));
    EXPECT_LE_AT(b, 128, 4, 0xFFFFFFFB);
    // The history follows the two scores at 136, and its last scores come after 64 bytes.
    EXPECT_LE_AT(b, 136 + 64, 4, 7);
    // Written out from hall because the namespace holds a type of its own name, which the using
    // directive makes visible under the same short name.
    const hall::CMD_ShowHand::CMD_ShowHand commands;
    EXPECT_EQ(commands.CMD_C_OPT, 80);
    EXPECT_EQ(commands.CMD_C_SET_CELL_SCORE, 81);
}

} // namespace
} // namespace hall
