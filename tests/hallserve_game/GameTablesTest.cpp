// The reference server's game tables, driven without sockets: the slot game's chip, mary, collect
// and double-up steps, blackjack's chip, deal, hit/stand and game end, and the same rounds again
// under the same seed.

#include "hallserve/GameTables.h"

#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"
#include "protocol/games/CMD_BlackJack.h"
#include "protocol/games/CMD_Shuihuzhuan.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls the game tables directly and checks the messages they send back. TableDriver builds a
// table with a callback that stores its messages as Sent values, so a request returns its own
// answers. PlayDemoSlot and PlayHand use it to play whole rounds the way a client would, deciding
// the next step from the decoded answers. The other tests work out gold, wins and points again
// from those messages over a range of seeds. Sent compares by command pair and body bytes, which
// is how two runs are found equal. A driver's Start comes before its first request.
struct Sent {
    std::uint16_t mainCmd;
    std::uint16_t subCmd;
    Bytes body;
    bool operator==(const Sent&) const = default;
};

// PlayHand uses chairId to pick the player's cards and result, and takes entry 5 as the dealer's,
// so the chair must not be 5.
constexpr GameTable::Seat kSeat{10001, 0, 2};
// It has to give a mary round and a win within three spins, which
// DemoSeedPlaysAMaryRoundAndADoubleUp checks, so a new value needs both.
constexpr std::uint64_t kDemoSeed = 7; // tools/demo.sh plays this seed

class TableDriver {
public:
    // The callback captures this, so a driver has to stay where it was built; after a move the
    // table would still write to the old object.
    TableDriver(TableGame game, std::uint64_t seed) {
        table = GameTable::Make(
            game, seed, kSeat,
            [this](std::uint16_t m, std::uint16_t s, std::span<const std::uint8_t> b) {
                // Copies the span's bytes, so a Sent stays valid after the callback returns.
                sent.push_back({m, s, Bytes(b.begin(), b.end())});
            },
            [](const std::string&) {});
    }

    /// Sends one game message and returns what the table answered.
    std::vector<Sent> Ask(std::uint16_t sub, const Bytes& body = {}) {
        // Clearing first keeps earlier answers out of the result. The answers are returned right
        // after the call, so they must be sent from within OnGameMessage; an empty result means
        // the table said nothing.
        sent.clear();
        table->OnGameMessage(sub, body);
        return sent;
    }
    // Collects what the table sends unasked when it starts, in the same way as Ask.
    std::vector<Sent> Start() {
        sent.clear();
        table->Start(0);
        return sent;
    }

    // Open to the tests so that they can compare Gold() with the scores sent.
    std::unique_ptr<GameTable> table;
    std::vector<Sent> sent;
};

// The slot game's sub commands are read through this one object.
const CMD_Shuihuzhuan::CMD_Shuihuzhuan kSlot;

// Demands exactly one message, so a refusal with anything after it does not pass, nor does
// silence. The size is tested first because answer[0] needs an element.
bool IsRefusal(const std::vector<Sent>& answer) {
    return answer.size() == 1 && answer[0].mainCmd == CMD_Game::MDM_GR_SYSTEM &&
           answer[0].subCmd == CMD_Game::SUB_GR_MESSAGE;
}

/// What the demo's slot game does: three spins of 9 lines at the first bet, every mary round, one
/// double-up on big for the first win, collecting every other win. Returns every answer in order.
struct SlotFlow {
    // Includes the messages from Start, so comparing two flows covers the opening scene too.
    std::vector<Sent> answers;
    // Counts spins and not rounds: a spin that wins three mary rounds adds 1.
    int spinsWithMary = 0;
    // Also the guard that holds PlayDemoSlot to a single double-up.
    int doubleUps = 0;
};

SlotFlow PlayDemoSlot(std::uint64_t seed) {
    using namespace CMD_Shuihuzhuan;
    TableDriver driver(TableGame::Slot, seed);
    SlotFlow flow;
    // Returns a copy, not a reference, so the result outlives the temporary that Ask handed in.
    auto keep = [&](const std::vector<Sent>& answer) {
        flow.answers.insert(flow.answers.end(), answer.begin(), answer.end());
        return answer;
    };
    keep(driver.Start());
    for (int spin = 0; spin < 3; ++spin) {
        // Nine lines at bet index 0. Reading with at(0) turns a missing answer into an exception,
        // which fails the test, where [0] would be undefined.
        const auto main = keep(driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(9, 0).GetBytes()));
        const auto result = CMD_SC_MAIN_RESULT::Read(main.at(0).body);
        // Follows the win the table holds unsettled: the spin's win plus that of the mary rounds.
        // A spin win of 20 and a mary win of 5 make 25.
        std::int64_t pending = result.iWinScore;
        int mary = result.byMaryCount;
        flow.spinsWithMary += mary > 0 ? 1 : 0;
        while (mary > 0) {
            const auto answer = keep(driver.Ask(kSlot.SUB_CS_MARY));
            const auto maryResult = CMD_SC_MARY_RESULT::Read(answer.at(0).body);
            pending += maryResult.iWinScore;
            // The remaining count is taken from the answer and not counted down here, since the
            // table decides how many rounds are left.
            mary = maryResult.byMaryCount;
        }
        if (pending > 0 && flow.doubleUps == 0) {
            // The value 1 asks for the double-up and 0 collects. The choice of big or small is
            // sent after this request, as a second step.
            keep(driver.Ask(kSlot.SUB_CS_TIME_OR_GET, CMD_CS_TIME_OR_GET(1).GetBytes()));
            const auto answer =
                keep(driver.Ask(kSlot.SUB_CS_BIG_OR_SMA, CMD_CS_BIG_OR_SMA(D_TIME_BIG).GetBytes()));
            // The dice result replaces the pending win and is not added to it. After a loss it is
            // 0, and the collect below is skipped because nothing is left to settle.
            pending = CMD_SC_BIG_OR_SMA_RESULT::Read(answer.at(0).body).iWinScore;
            ++flow.doubleUps;
        }
        // A won double-up is collected here as well, so no win is open when the next spin is asked
        // for.
        if (pending > 0)
            keep(driver.Ask(kSlot.SUB_CS_TIME_OR_GET, CMD_CS_TIME_OR_GET(0).GetBytes()));
    }
    return flow;
}

TEST(SlotTable, StartSendsTheOptionAndTheScene) {
    TableDriver driver(TableGame::Slot, 1);
    const auto answer = driver.Start();
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0].mainCmd, CMD_Game::MDM_GF_FRAME);
    EXPECT_EQ(answer[0].subCmd, CMD_Game::SUB_GF_OPTION);
    EXPECT_EQ(answer[1].subCmd, CMD_Game::SUB_GF_SCENE);
    ASSERT_EQ(answer[1].body.size(), 78u);
    const auto scene = CMD_Shuihuzhuan::CMD_SC_GAME_SCENE::Read(answer[1].body);
    EXPECT_EQ(scene.byGameState, CMD_Shuihuzhuan::D_GAME_STATE_CHIP);
    // A chip request names its bet by index, so the list shown to the client has to match the
    // table's own.
    EXPECT_EQ(scene.dwBetList, SlotTable::BetList());
    for (std::uint8_t symbol : scene.byImg)
        EXPECT_LT(symbol, CMD_Shuihuzhuan::D_IMG_COUNT);
}

TEST(SlotTable, SpinChargesTheBetAndPaysItsLines) {
    using namespace CMD_Shuihuzhuan;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        TableDriver driver(TableGame::Slot, seed);
        driver.Start();
        // Bet index 2 stands for 5 gold a line, so nine lines cost 45.
        const auto answer = driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(9, 2).GetBytes());
        ASSERT_EQ(answer.at(0).subCmd, kSlot.SUB_SC_MAIN_RESULT);
        const auto result = CMD_SC_MAIN_RESULT::Read(answer[0].body);
        // Holds for winning spins too: a win stays pending and does not reach the gold until it is
        // collected.
        EXPECT_EQ(driver.table->Gold(), kTableStartGold - 9 * 5);
        // A marked line shows one symbol in its marked cells, starting from the left, at least three.
        bool anyLine = false;
        for (std::size_t line = 0; line < 9; ++line) {
            std::size_t marked = 0;
            while (marked < 5 && result.byLineType[line * 5 + marked] != 0)
                ++marked;
            for (std::size_t cell = marked; cell < 5; ++cell)
                EXPECT_EQ(result.byLineType[line * 5 + cell], 0);
            if (marked == 0)
                continue;
            anyLine = true;
            EXPECT_GE(marked, 3u);
            // C_IMG_LIST turns a line and a cell into an index of byImg, and each marked cell is
            // compared with the line's first.
            for (std::size_t cell = 1; cell < marked; ++cell)
                EXPECT_EQ(result.byImg[C_IMG_LIST[line][cell]], result.byImg[C_IMG_LIST[line][0]]);
        }
        // Ties marks and money together both ways: no win without a marked line, and no marked
        // line without a win.
        EXPECT_EQ(anyLine, result.iWinScore > 0);
        const auto zeros = std::count(result.byImg.begin(), result.byImg.end(), D_IMG_SHUI_HU_ZHUAN);
        // Two or fewer of this symbol give no mary round, three give 1, four give 2, and five or
        // more stay at 3. The explicit long is needed because the count and the plain int limits
        // have different types.
        EXPECT_EQ(result.byMaryCount, std::clamp<long>(zeros - 2, 0, 3));
    }
}

TEST(SlotTable, RequestsOutOfTurnOrOutOfRangeAreRefused) {
    using namespace CMD_Shuihuzhuan;
    TableDriver driver(TableGame::Slot, 3);
    driver.Start();
    // The first three requests step just outside the ranges: no lines, ten lines, and bet index
    // 10.
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(0, 0).GetBytes())));
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(10, 0).GetBytes())));
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(9, 10).GetBytes())));
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_CHIP, {}))); // a missing body reads as zeros
    // No spin has been accepted yet, so there is no mary round to play and no win to collect or
    // double.
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_MARY)));
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_TIME_OR_GET, CMD_CS_TIME_OR_GET(0).GetBytes())));
    EXPECT_TRUE(IsRefusal(driver.Ask(kSlot.SUB_CS_BIG_OR_SMA, CMD_CS_BIG_OR_SMA(1).GetBytes())));
    EXPECT_TRUE(IsRefusal(driver.Ask(77)));
    // None of the refused requests may have charged a bet.
    EXPECT_EQ(driver.table->Gold(), kTableStartGold);
}

TEST(SlotTable, DemoSeedPlaysAMaryRoundAndADoubleUp) {
    const SlotFlow flow = PlayDemoSlot(kDemoSeed);
    EXPECT_GE(flow.spinsWithMary, 1);
    // PlayDemoSlot doubles at the first win and then no more, so 1 also proves that some spin won.
    EXPECT_EQ(flow.doubleUps, 1);
}

TEST(SlotTable, SameSeedSameRounds) {
    EXPECT_EQ(PlayDemoSlot(kDemoSeed).answers, PlayDemoSlot(kDemoSeed).answers);
    // Without this check a table that ignored its seed would pass the line above.
    EXPECT_NE(PlayDemoSlot(kDemoSeed).answers, PlayDemoSlot(kDemoSeed + 1).answers);
}

TEST(SlotTable, CollectAndDoubleUpSettleThePendingWin) {
    using namespace CMD_Shuihuzhuan;
    int doubled = 0;
    int collected = 0;
    // Tries seeds until both ways of settling have been seen three times. Even seeds collect, odd
    // seeds double up, and seeds without a win are skipped.
    for (std::uint64_t seed = 1; seed <= 60 && (doubled < 3 || collected < 3); ++seed) {
        TableDriver driver(TableGame::Slot, seed);
        driver.Start();
        const auto main = driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(9, 0).GetBytes());
        auto result = CMD_SC_MAIN_RESULT::Read(main.at(0).body);
        std::int64_t pending = result.iWinScore;
        for (int mary = result.byMaryCount; mary > 0;) {
            const auto answer = CMD_SC_MARY_RESULT::Read(driver.Ask(kSlot.SUB_CS_MARY).at(0).body);
            EXPECT_LT(answer.byStopIndex, D_MARY_TOTAL_COUNT);
            EXPECT_TRUE(answer.byMaryCount < mary || answer.byMaryCount == 0);
            pending += answer.iWinScore;
            // The loop header has no step; a count that falls with the answers is what ends it.
            mary = answer.byMaryCount;
        }
        if (pending == 0)
            continue;
        if (seed % 2 == 0) {
            const auto answer = driver.Ask(kSlot.SUB_CS_TIME_OR_GET, CMD_CS_TIME_OR_GET(0).GetBytes());
            ASSERT_EQ(answer.size(), 2u);
            EXPECT_EQ(CommonFunctions::BytesToObject<CMD_SC_GET>(answer[0].body).iWinScore, pending);
            EXPECT_EQ(answer[1].subCmd, CMD_Game::SUB_GR_USER_SCORE);
            const auto score = CMD_Game::CMD_GR_UserScore::Read(answer[1].body);
            // The spin cost 9, nine lines at 1 gold, and the win comes on top: a pending win of 30
            // leaves the start gold plus 21. The score message and the table's own Gold() must
            // agree on it.
            EXPECT_EQ(score.UserScore.lGameGold, kTableStartGold - 9 + pending);
            EXPECT_EQ(driver.table->Gold(), kTableStartGold - 9 + pending);
            ++collected;
        } else {
            ASSERT_EQ(driver.Ask(kSlot.SUB_CS_TIME_OR_GET, CMD_CS_TIME_OR_GET(1).GetBytes()).at(0).subCmd,
                      kSlot.SUB_SC_BIG_OR_SMA);
            const auto dice = CMD_SC_BIG_OR_SMA_RESULT::Read(
                driver.Ask(kSlot.SUB_CS_BIG_OR_SMA, CMD_CS_BIG_OR_SMA(D_TIME_SMA).GetBytes()).at(0).body);
            EXPECT_GE(dice.byPoint1, 1);
            EXPECT_LE(dice.byPoint1, 6);
            EXPECT_GE(dice.byPoint2, 1);
            EXPECT_LE(dice.byPoint2, 6);
            // The bet is on small, so a sum equal to D_POINT_MID loses as well. A pending win of
            // 20 becomes 40 or 0.
            const bool small = dice.byPoint1 + dice.byPoint2 < D_POINT_MID;
            EXPECT_EQ(dice.iWinScore, small ? pending * 2 : 0);
            // A lost double-up ends the round: the next spin is taken at once.
            if (!small) {
                EXPECT_EQ(driver.Ask(kSlot.SUB_CS_CHIP, CMD_CS_CHIP(1, 0).GetBytes()).at(0).subCmd,
                          kSlot.SUB_SC_MAIN_RESULT);
            }
            // A won double-up stays uncollected here, which is harmless because the next seed gets
            // a new table.
            ++doubled;
        }
    }
    EXPECT_EQ(doubled, 3);
    EXPECT_EQ(collected, 3);
}

// --- blackjack ---

TEST(BlackJackTable, Points) {
    // The low hex digit is the rank and the high one does not change the points: 0x1C is a queen
    // worth 10 and 0x25 a five. An ace counts 11 while that keeps the hand within 21 and 1
    // otherwise, so two aces make 12 and two aces with a nine make 21.
    const std::pair<std::vector<std::uint8_t>, int> cases[] = {
        {{0x01, 0x0D}, 21},       // ace and king
        {{0x01, 0x11, 0x09}, 21}, // two aces and a nine
        {{0x0D, 0x1C, 0x25}, 25}, // king, queen, five
        {{0x01, 0x01}, 12},       {{0x0A, 0x37}, 17},
    };
    for (const auto& [cards, points] : cases)
        EXPECT_EQ(BlackJackTable::Points(cards), points);
}

TEST(BlackJackTable, StartSendsSceneAndChipList) {
    using namespace CMD_BlackJack;
    TableDriver driver(TableGame::BlackJack, 1);
    const auto answer = driver.Start();
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[1].subCmd, CMD_Game::SUB_GF_SCENE);
    const auto scene = CMD_SC_GAME_FREE::Read(answer[1].body);
    EXPECT_EQ(answer[1].body.size(), 400u);
    EXPECT_EQ(scene.gameRunState, E_GAME_RUN_STATE_CHIP);
    EXPECT_EQ(answer[2].mainCmd, CMD_Game::MDM_GF_GAME);
    EXPECT_EQ(answer[2].subCmd, SUB_SC_CHIP_LIST);
    EXPECT_EQ(CMD_SC_CHIP_LIST::Read(answer[2].body).dwChip,
              (std::vector<std::uint32_t>{1000, 10000, 100000, 1000000, 5000000}));
    // 999 is below the smallest chip. 1000000 is refused although it is on the list, so being
    // listed is not enough for a chip to be taken.
    EXPECT_TRUE(
        IsRefusal(driver.Ask(SUB_CS_PLAYER_CHIP, CommonFunctions::ObjectToBytes(CMD_CS_PLAYER_CHIP{999}))));
    EXPECT_TRUE(IsRefusal(
        driver.Ask(SUB_CS_PLAYER_CHIP, CommonFunctions::ObjectToBytes(CMD_CS_PLAYER_CHIP{1000000}))));
    // Both chips were refused, so there is no hand to act on.
    EXPECT_TRUE(IsRefusal(driver.Ask(SUB_CS_PLAYER_NORMAL_OPERATE, {})));
}

struct Hand {
    std::vector<std::uint8_t> player;
    // Starts with the one open card; the second arrives with its own message. Its size and points
    // therefore count for the checks once the hand is over.
    std::vector<std::uint8_t> dealer;
    // The entry for kSeat's chair, taken from the game end message.
    CMD_BlackJack::stGameResult result;
    std::vector<Sent> answers;
};

/// Chip 1000, hit below 17, stand; the cards as the wire shows them.
Hand PlayHand(std::uint64_t seed) {
    using namespace CMD_BlackJack;
    TableDriver driver(TableGame::BlackJack, seed);
    driver.Start();
    Hand hand;
    std::vector<Sent> answer =
        driver.Ask(SUB_CS_PLAYER_CHIP, CommonFunctions::ObjectToBytes(CMD_CS_PLAYER_CHIP{1000}));
    bool over = false;
    // Each pass records and reads the whole answer before it asks for anything more, so a hand
    // that already ends in the answer to the chip is returned without a further request.
    while (true) {
        hand.answers.insert(hand.answers.end(), answer.begin(), answer.end());
        for (const Sent& s : answer) {
            if (s.subCmd == SUB_SC_DEAL_POKER && s.mainCmd == CMD_Game::MDM_GF_GAME) {
                const auto deal = CMD_SC_DEAL_POKER::Read(s.body);
                hand.player = {deal.pokerData[kSeat.chairId].byPokerData1,
                               deal.pokerData[kSeat.chairId].byPokerData2};
                hand.dealer = {deal.pokerData[5].byPokerData1};
            } else if (s.subCmd == SUB_SC_PLAYER_NORMAL_OPERATE) {
                const auto op = CommonFunctions::BytesToObject<CMD_SC_PLAYER_NORMAL_OPERATE>(s.body);
                // A drawn card comes in byPokerData1 for either side, and chair 5 marks the
                // dealer. Other operations, such as standing, add no card.
                if (op.playerNormalOperate == E_PLAYER_NORMAL_OPERATE_HIT_POKER)
                    (op.byChairID == 5 ? hand.dealer : hand.player).push_back(op.pokerData.byPokerData1);
            } else if (s.subCmd == SUB_SC_LOOK_ZJ_SECOND_POKER) {
                hand.dealer.push_back(
                    CommonFunctions::BytesToObject<CMD_SC_LOOK_ZJ_SECOND_POKER>(s.body).byPokerData);
            } else if (s.subCmd == SUB_SC_GAME_END) {
                hand.result = CMD_SC_GAME_END::Read(s.body).gameResult[kSeat.chairId];
                over = true;
            }
        }
        if (over)
            return hand;
        CMD_CS_PLAYER_NORMAL_OPERATE op;
        // A hand of 16 draws and one of 17 stands, also when an ace counts as 11, as in ace and
        // six.
        op.playerNormalOperate = BlackJackTable::Points(hand.player) < 17
                                     ? E_PLAYER_NORMAL_OPERATE_HIT_POKER
                                     : E_PLAYER_NORMAL_OPERATE_STAND_POKER;
        answer = driver.Ask(SUB_CS_PLAYER_NORMAL_OPERATE, CommonFunctions::ObjectToBytes(op));
        // With no new cards the loop would send the same request again without end, so it reports
        // the failure and returns the hand as far as it got.
        if (answer.empty()) {
            ADD_FAILURE() << "the table went quiet";
            return hand;
        }
    }
}

TEST(BlackJackTable, HandsFollowTheRules) {
    using namespace CMD_BlackJack;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const Hand hand = PlayHand(seed);
        const int player = BlackJackTable::Points(hand.player);
        const int dealer = BlackJackTable::Points(hand.dealer);
        // Takes exactly two cards: three sevens also make 21 but are no blackjack.
        const bool playerBlackJack = hand.player.size() == 2 && player == 21;
        const bool dealerBlackJack = hand.dealer.size() == 2 && dealer == 21;
        // After a bust or a player's blackjack the outcome does not depend on the dealer drawing,
        // so the dealer's total is not checked then.
        if (player <= 21 && !playerBlackJack) {
            EXPECT_GE(dealer, 17) << "the dealer draws to 17";
        }
        // A bust is tested first because it loses whatever the dealer holds. The branches below
        // can then rely on a player total of 21 at most.
        if (player > 21) {
            EXPECT_EQ(hand.result.bPlayerWin, E_PLAYER_WIN_LOST);
            EXPECT_EQ(hand.result.iWinGameGold, -1000);
        } else if (playerBlackJack && !dealerBlackJack) {
            EXPECT_EQ(hand.result.bPlayerWin, E_PLAYER_WIN_WIN);
            // A blackjack pays twice the 1000 chip, an ordinary win pays it once.
            EXPECT_EQ(hand.result.iWinGameGold, 2000);
            EXPECT_EQ(hand.result.bBlackJack, 1);
        } else if (playerBlackJack || (!dealerBlackJack && player == dealer)) {
            EXPECT_EQ(hand.result.bPlayerWin, E_PLAYER_WIN_EVEN);
            EXPECT_EQ(hand.result.iWinGameGold, 0);
        } else if (dealer > 21 || player > dealer) {
            EXPECT_EQ(hand.result.bPlayerWin, E_PLAYER_WIN_WIN);
            EXPECT_EQ(hand.result.iWinGameGold, 1000);
        } else {
            EXPECT_EQ(hand.result.bPlayerWin, E_PLAYER_WIN_LOST);
            EXPECT_EQ(hand.result.iWinGameGold, -1000);
        }
        // No card is dealt twice.
        std::vector<std::uint8_t> all = hand.player;
        all.insert(all.end(), hand.dealer.begin(), hand.dealer.end());
        std::sort(all.begin(), all.end());
        // Sorting puts equal card codes side by side, so one adjacent pair reveals a repeat across
        // both hands.
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    }
}

TEST(BlackJackTable, SameSeedSameHand) {
    EXPECT_EQ(PlayHand(kDemoSeed).answers, PlayHand(kDemoSeed).answers);
}

} // namespace
} // namespace hall
