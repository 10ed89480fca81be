/*
 * Plays the slot game and blackjack for one player as state machines that answer through the
 * table's sender. GameTable::Make picks the table, Start sends the option and scene, and
 * OnGameMessage then passes each request to a handler that first checks m_state. All draws of a
 * table come from one generator, so adding, dropping or reordering a draw changes the later
 * results of the same seed. A slot win waits in m_pending until it is collected, while blackjack
 * books its net result when the hand ends. Both change m_gold, which lives only as long as the
 * table.
 */
#include "GameTables.h"

#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"
#include "protocol/games/CMD_BlackJack.h"
#include "protocol/games/CMD_Shuihuzhuan.h"

#include <algorithm>
#include <array>

namespace hall {

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
Bytes ToBytes(const T& record) {
    return CommonFunctions::ObjectToBytes(record);
}

// Wins are kept in 64 bits but reported in 32, so a larger value becomes the nearest limit instead
// of wrapping: 3000000000 goes out as 2147483647.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// --- shared ---

GameTable::GameTable(std::uint64_t seed, TableGame game, Seat seat, Sender send, Logger log)
    : m_seat(seat), m_log(std::move(log)),
      // One generator per game, so both games of a seed replay whatever the order of the sessions.
      m_random(seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(game)), m_send(std::move(send)) {}

std::unique_ptr<GameTable> GameTable::Make(TableGame game, std::uint64_t seed, Seat seat, Sender send,
                                           Logger log) {
    // None, or a number outside the enum, ends at the null return, so a caller must rule those out
    // before using the result.
    switch (game) {
    case TableGame::Slot:
        return std::make_unique<SlotTable>(seed, seat, std::move(send), std::move(log));
    case TableGame::BlackJack:
        return std::make_unique<BlackJackTable>(seed, seat, std::move(send), std::move(log));
    case TableGame::None:
        break;
    }
    return nullptr;
}

// n must not be 0, since it is the divisor. Each call takes exactly one value from the generator,
// whatever n is.
std::uint32_t GameTable::Draw(std::uint32_t n) {
    // mt19937_64's output is fixed by the standard; the modulo keeps the draw portable (the
    // standard distributions are not).
    return static_cast<std::uint32_t>(m_random() % n);
}

void GameTable::SendGame(std::uint16_t subCmd, std::span<const std::uint8_t> body) {
    Send(CMD_Game::MDM_GF_GAME, subCmd, body);
}

void GameTable::SendOption(std::uint8_t gameStatus, std::uint8_t allowLookon) {
    CMD_Game::CMD_GF_Option option;
    option.bGameStatus = gameStatus;
    option.bAllowLookon = allowLookon;
    Send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_OPTION, ToBytes(option));
}

void GameTable::SendScene(std::span<const std::uint8_t> scene) {
    Send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_SCENE, scene);
}

// Only logs and sends: no state, gold or bet changes here, so a handler that returns right after
// it leaves the round where it was and the player can ask again.
void GameTable::Refuse(const std::string& text) {
    m_log("table: refused: " + text);
    CMD_Game::CMD_GR_Message message;
    const Bytes content = CommonFunctions::StringToBytes(text);
    message.wMessageType = CMD_Game::SMT_INFO;
    message.wMessageLength = static_cast<std::uint16_t>(content.size());
    message.szContent = CommonFunctions::StringToBytes(text, 1024);
    Send(CMD_Game::MDM_GR_SYSTEM, CMD_Game::SUB_GR_MESSAGE, ToBytes(message));
}

void GameTable::SendScore() {
    CMD_Game::CMD_GR_UserScore score;
    score.dwUserID = m_seat.userId;
    // Gold is limited to 0 through 4294967295 before the cast to unsigned 32 bits, which would
    // otherwise wrap.
    const auto gold = static_cast<std::uint32_t>(std::clamp<std::int64_t>(m_gold, 0, UINT32_MAX));
    score.UserScore.lScore = gold;
    score.UserScore.lGameGold = gold;
    Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SCORE, ToBytes(score));
}

// --- the slot game ---

namespace slot {

using namespace CMD_Shuihuzhuan;
const hall::CMD_Shuihuzhuan::CMD_Shuihuzhuan kCommands;

// Reel weights of symbols 0-8: the cheap symbols come up most. Symbol 0 also starts the mary rounds.
constexpr std::array<std::uint32_t, 9> kWeights = {3, 1, 1, 2, 2, 3, 4, 5, 6};
// A line's pay per bet unit for three in a row; every further cell adds the same again.
constexpr std::array<std::int64_t, 9> kLinePay = {20, 15, 12, 10, 8, 6, 4, 3, 2};
// A mary stop on one of the four prize symbols pays this many total bets.
constexpr std::int64_t kMaryPay = 2;
constexpr std::uint8_t kMaxMary = 3;

} // namespace slot

SlotTable::SlotTable(std::uint64_t seed, Seat seat, Sender send, Logger log)
    : GameTable(seed, TableGame::Slot, seat, std::move(send), std::move(log)) {}

const std::vector<std::uint32_t>& SlotTable::BetList() {
    static const std::vector<std::uint32_t> list = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    return list;
}

// Picks a symbol with a chance in proportion to its weight: a draw below the sum of the weights is
// reduced by one weight after the other until it falls inside one. The weights add up to 27; a
// draw of 6 goes to 3, 2 and 1, which lies below the weight 2 of symbol 3. As the draw is below
// the sum, the loop always finds a symbol and the last return is never reached.
std::uint8_t SlotTable::DrawSymbol() {
    std::uint32_t total = 0;
    for (std::uint32_t w : slot::kWeights)
        total += w;
    std::uint32_t pick = Draw(total);
    for (std::uint8_t symbol = 0; symbol < slot::kWeights.size(); ++symbol) {
        if (pick < slot::kWeights[symbol])
            return symbol;
        pick -= slot::kWeights[symbol];
    }
    return 0;
}

// The opening board pays nothing, but it uses up 15 draws and so is part of the replay of a seed.
void SlotTable::Start(std::uint8_t allowLookon) {
    m_board.clear();
    for (int cell = 0; cell < 15; ++cell)
        m_board.push_back(DrawSymbol());
    SendOption(static_cast<std::uint8_t>(slot::GS_WK_FREE), allowLookon);
    slot::CMD_SC_GAME_SCENE scene;
    scene.dwBetList = BetList();
    scene.byGameState = static_cast<std::uint8_t>(slot::D_GAME_STATE_CHIP);
    scene.byLine = static_cast<std::uint8_t>(slot::D_LINE_COUNT);
    scene.byBetIndex = 0;
    scene.byImg = m_board;
    scene.byHisBigSma = Bytes(slot::D_HIS_COUNT, 0);
    SendScene(ToBytes(scene));
    m_state = State::Chip;
}

void SlotTable::OnGameMessage(std::uint16_t subCmd, std::span<const std::uint8_t> body) {
    if (subCmd == slot::kCommands.SUB_CS_CHIP)
        OnChip(body);
    else if (subCmd == slot::kCommands.SUB_CS_MARY)
        OnMary();
    else if (subCmd == slot::kCommands.SUB_CS_TIME_OR_GET)
        OnTimeOrGet(body);
    else if (subCmd == slot::kCommands.SUB_CS_BIG_OR_SMA)
        OnBigOrSmall(body);
    else
        Refuse("The slot game has no request " + std::to_string(subCmd) + ".");
}

void SlotTable::OnChip(std::span<const std::uint8_t> body) {
    if (m_state != State::Chip) {
        Refuse("Finish the round before the next spin.");
        return;
    }
    const auto chip = CommonFunctions::BytesToObject<slot::CMD_CS_CHIP>(body);
    // These limits protect the indexing further down: byBetIndex selects from BetList, and byLine
    // bounds the loop over C_IMG_LIST and the line marks.
    if (chip.byLine < 1 || chip.byLine > slot::D_LINE_COUNT || chip.byBetIndex >= BetList().size()) {
        Refuse("Choose 1 to 9 lines and one of the ten bets.");
        return;
    }
    const std::int64_t lineBet = BetList()[chip.byBetIndex];
    // The bet covers all chosen lines: index 3 is 10 per line, so nine lines cost 90. OnMary pays
    // by this total, while the line wins below use the bet of a single line.
    m_bet = lineBet * chip.byLine;
    if (m_bet > m_gold) {
        Refuse("Not enough gold for this bet.");
        return;
    }
    // The stake is taken before the board is drawn and is not given back separately, so a
    // collected win is added to gold as it stands.
    m_gold -= m_bet;

    m_board.clear();
    for (int cell = 0; cell < 15; ++cell)
        m_board.push_back(DrawSymbol());
    slot::CMD_SC_MAIN_RESULT result;
    result.byImg = m_board;
    // Five marks for each of nine lines, stored line after line; the cells of a paying run are set
    // to 1.
    result.byLineType = Bytes(45, 0);
    std::int64_t win = 0;
    for (std::size_t line = 0; line < chip.byLine; ++line) {
        const auto& cells = slot::C_IMG_LIST[line];
        const std::uint8_t symbol = m_board[cells[0]];
        // Counts equal cells from the first cell of the line on, so a run that starts later does
        // not pay.
        std::size_t run = 1;
        while (run < cells.size() && m_board[cells[run]] == symbol)
            ++run;
        if (run < 3)
            continue;
        // Each cell past the second adds one line pay: three of symbol 3 at a line bet of 10 give
        // 10 * 10 * 1 = 100, and four give 200. Wins on several lines add up.
        win += lineBet * slot::kLinePay[symbol] * static_cast<std::int64_t>(run - 2);
        for (std::size_t cell = 0; cell < run; ++cell)
            result.byLineType[line * 5 + cell] = 1;
    }
    const auto trigger = std::count(m_board.begin(), m_board.end(), slot::D_IMG_SHUI_HU_ZHUAN);
    // The trigger symbols count anywhere on the board, not just on the lines played: two or fewer
    // give no mary round, three give one, four give two, and five or more give three.
    m_maryCount = static_cast<std::uint8_t>(std::clamp<std::ptrdiff_t>(trigger - 2, 0, slot::kMaxMary));
    result.byMaryCount = m_maryCount;
    result.iWinScore = ClampToInt32(win);
    m_pending = win;
    SendGame(slot::kCommands.SUB_SC_MAIN_RESULT, ToBytes(result));
    m_log("slot: spin of " + std::to_string(m_bet) + " wins " + std::to_string(win) + ", " +
          std::to_string(m_maryCount) + " mary round(s)");
    AfterWin();
}

// Chooses what the player may do next after a spin or a mary round. Mary rounds go first even when
// there is already a win, so m_pending gathers line wins and mary prizes before it can be
// collected or doubled. With neither, the round is over and the next spin is open.
void SlotTable::AfterWin() {
    if (m_maryCount > 0)
        m_state = State::Mary;
    else if (m_pending > 0)
        m_state = State::TimeOrGet;
    else
        m_state = State::Chip;
}

void SlotTable::OnMary() {
    if (m_state != State::Mary) {
        Refuse("There is no mary round to play.");
        return;
    }
    slot::CMD_SC_MARY_RESULT result;
    result.byPrizeImg.clear();
    // The prize symbols are drawn independently, so one may appear twice. That does not raise the
    // pay, as the search below only asks whether the stop is among them.
    for (int i = 0; i < slot::D_MARY_PRIZE_COUNT; ++i)
        result.byPrizeImg.push_back(static_cast<std::uint8_t>(Draw(slot::D_IMG_COUNT)));
    result.byStopIndex = static_cast<std::uint8_t>(Draw(slot::D_MARY_TOTAL_COUNT));
    const std::uint8_t stopped = slot::MaryImg(result.byStopIndex);
    std::int64_t win = 0;
    if (stopped == slot::D_IMG_EXIT) {
        m_maryCount = 0; // the exit ends the mary rounds
    } else {
        // A hit pays twice the total bet of the spin: after a bet of 90 it adds 180.
        if (std::find(result.byPrizeImg.begin(), result.byPrizeImg.end(), stopped) != result.byPrizeImg.end())
            win = m_bet * slot::kMaryPay;
        // Cannot go below zero, because AfterWin sets State::Mary only while at least one round is
        // left.
        --m_maryCount;
    }
    m_pending += win;
    result.byMaryCount = m_maryCount;
    result.bHelp1 = Bytes(2, 0);
    result.iWinScore = ClampToInt32(win);
    SendGame(slot::kCommands.SUB_SC_MARY_RESULT, ToBytes(result));
    AfterWin();
}

void SlotTable::OnTimeOrGet(std::span<const std::uint8_t> body) {
    if (m_state != State::TimeOrGet) {
        Refuse("There is no win to collect or double.");
        return;
    }
    const auto choice = CommonFunctions::BytesToObject<slot::CMD_CS_TIME_OR_GET>(body);
    // A nonzero bTime asks for the double-up: nothing is credited yet, and the whole pending win
    // is put at stake.
    if (choice.bTime != 0) {
        m_state = State::BigOrSmall;
        SendGame(slot::kCommands.SUB_SC_BIG_OR_SMA, {});
        return;
    }
    slot::CMD_SC_GET get;
    get.iWinScore = ClampToInt32(m_pending);
    // The only place where a slot win reaches m_gold. Clearing m_pending and going back to Chip
    // together with it keeps the win from being paid twice.
    m_gold += m_pending;
    m_pending = 0;
    m_state = State::Chip;
    SendGame(slot::kCommands.SUB_SC_GET, ToBytes(get));
    SendScore();
}

void SlotTable::OnBigOrSmall(std::span<const std::uint8_t> body) {
    if (m_state != State::BigOrSmall) {
        Refuse("Ask for the double-up first.");
        return;
    }
    const auto guess = CommonFunctions::BytesToObject<slot::CMD_CS_BIG_OR_SMA>(body);
    // A guess out of range is refused before the points are drawn, so it costs neither the win nor
    // a draw.
    if (guess.byTime < slot::D_TIME_SMA || guess.byTime > slot::D_TIME_BIG) {
        Refuse("Choose small, draw or big.");
        return;
    }
    slot::CMD_SC_BIG_OR_SMA_RESULT result;
    result.byPoint1 = static_cast<std::uint8_t>(1 + Draw(slot::D_POINT_MAX));
    result.byPoint2 = static_cast<std::uint8_t>(1 + Draw(slot::D_POINT_MAX));
    const int sum = result.byPoint1 + result.byPoint2;
    const std::uint8_t outcome = sum < slot::D_POINT_MID    ? static_cast<std::uint8_t>(slot::D_TIME_SMA)
                                 : sum == slot::D_POINT_MID ? static_cast<std::uint8_t>(slot::D_TIME_MID)
                                                            : static_cast<std::uint8_t>(slot::D_TIME_BIG);
    // A right guess on the draw pays four times and on small or big twice, so 100 becomes 400 or
    // 200; a wrong one loses the whole pending win. The amount is above zero on entry, so zero
    // afterwards means a loss, and the choice of the next state relies on that.
    if (guess.byTime == outcome)
        m_pending *= outcome == slot::D_TIME_MID ? 4 : 2;
    else
        m_pending = 0;
    m_history.push_back(outcome);
    if (m_history.size() > slot::D_HIS_COUNT)
        m_history.erase(m_history.begin());
    result.bHelp1 = Bytes(2, 0);
    result.iWinScore = ClampToInt32(m_pending);
    SendGame(slot::kCommands.SUB_SC_BIG_OR_SMA_RESULT, ToBytes(result));
    // A lost double-up ends the round; a won one waits to be collected or doubled again.
    m_state = m_pending > 0 ? State::TimeOrGet : State::Chip;
}

// --- blackjack ---

namespace bj {
using namespace CMD_BlackJack;
constexpr std::uint8_t kDealerChair = static_cast<std::uint8_t>(GAME_PLAYER); // the sixth hand
// The dealer also stands on a 17 that counts an ace as 11, since Points returns the total alone.
constexpr int kDealerStands = 17;
} // namespace bj

BlackJackTable::BlackJackTable(std::uint64_t seed, Seat seat, Sender send, Logger log)
    : GameTable(seed, TableGame::BlackJack, seat, std::move(send), std::move(log)) {
    // The room may have more chairs than a blackjack table. The remainder keeps chairId usable as
    // an index into the dealt hands and results, and clear of the dealer's chair.
    m_seat.chairId = static_cast<std::uint16_t>(m_seat.chairId % bj::GAME_PLAYER);
}

// Start offers this list and OnChip checks the bet against it, so what is shown and what is
// accepted stay the same.
std::vector<std::uint32_t> BlackJackTable::ChipList() {
    return {bj::C_CHIP_GAME_GOLD.begin(), bj::C_CHIP_GAME_GOLD.begin() + 5};
}

// The low four bits of a card are its rank; the suit does not count. Aces are first taken as 11
// and then lowered to 1, one at a time, while the hand is over 21: ace, six and king make 27, then
// 17, and two aces make 22, then 12.
int BlackJackTable::Points(const std::vector<std::uint8_t>& cards) {
    int points = 0;
    int aces = 0;
    for (std::uint8_t card : cards) {
        const int rank = card & 0x0F;
        if (rank == 1) {
            points += 11;
            ++aces;
        } else {
            points += std::min(rank, 10);
        }
    }
    while (points > 21 && aces > 0) {
        points -= 10;
        --aces;
    }
    return points;
}

void BlackJackTable::Start(std::uint8_t allowLookon) {
    SendOption(bj::GS_WK_FREE, allowLookon);
    bj::CMD_SC_GAME_FREE scene;
    scene.lCellScore = bj::C_CELL_SCORE[0];
    scene.cbSetCellStatus = bj::SETCELL_ALLOW;
    scene.byCurrentOperateChairID = static_cast<std::uint8_t>(m_seat.chairId);
    scene.gameRunState = bj::E_GAME_RUN_STATE_CHIP;
    scene.zjOperateState = bj::E_PLAYER_OPERATE_STATE_CHIP;
    scene.iLeftTime = bj::TIMER_CHIP / 1000;
    SendScene(ToBytes(scene));
    bj::CMD_SC_CHIP_LIST chips;
    chips.dwChip = ChipList();
    SendGame(bj::SUB_SC_CHIP_LIST, ToBytes(chips));
    m_state = State::Chip;
}

void BlackJackTable::OnGameMessage(std::uint16_t subCmd, std::span<const std::uint8_t> body) {
    if (subCmd == bj::SUB_CS_PLAYER_CHIP)
        OnChip(body);
    else if (subCmd == bj::SUB_CS_PLAYER_NORMAL_OPERATE)
        OnOperate(body);
    else
        Refuse("This blackjack table takes chips, hits and stands only.");
}

std::uint8_t BlackJackTable::Deal() {
    if (m_deck.empty()) { // never in one hand of one player, but a request must not read past the deck
        // The suit goes into the high four bits and the rank into the low four, so 0x2C is suit 2,
        // rank 12.
        for (std::uint8_t suit = 0; suit < 4; ++suit)
            for (std::uint8_t rank = 1; rank <= 13; ++rank)
                m_deck.push_back(static_cast<std::uint8_t>(suit << 4 | rank));
    }
    const std::uint8_t card = m_deck.back();
    m_deck.pop_back();
    return card;
}

void BlackJackTable::OnChip(std::span<const std::uint8_t> body) {
    if (m_state != State::Chip) {
        Refuse("The hand is being played.");
        return;
    }
    const auto chip = CommonFunctions::BytesToObject<bj::CMD_CS_PLAYER_CHIP>(body);
    const std::vector<std::uint32_t> list = ChipList();
    // The sign is tested first because the cast would turn a negative chip into a large positive
    // number.
    if (chip.iChip <= 0 ||
        std::find(list.begin(), list.end(), static_cast<std::uint32_t>(chip.iChip)) == list.end()) {
        Refuse("Bet one of the listed chips.");
        return;
    }
    // The chip is not taken from gold here. DealerAndEnd books only the net result, and as a loss
    // is exactly one chip, this check keeps gold from going negative.
    if (chip.iChip > m_gold) {
        Refuse("Not enough gold for this chip.");
        return;
    }
    m_chip = chip.iChip;
    bj::CMD_SC_PLAYER_CHIP placed;
    placed.iChip = m_chip;
    placed.byChairID = static_cast<std::uint8_t>(m_seat.chairId);
    SendGame(bj::SUB_SC_PLAYER_CHIP, ToBytes(placed));

    // A fresh shuffled deck for every hand (Fisher-Yates on the table's generator).
    m_deck.clear();
    for (std::uint8_t suit = 0; suit < 4; ++suit)
        for (std::uint8_t rank = 1; rank <= 13; ++rank)
            m_deck.push_back(static_cast<std::uint8_t>(suit << 4 | rank));
    // Swaps each position, from the last down to 1, with one at or below it, itself included; 52
    // cards take 51 draws.
    for (std::size_t i = m_deck.size() - 1; i > 0; --i)
        std::swap(m_deck[i], m_deck[Draw(static_cast<std::uint32_t>(i + 1))]);
    // Values in braces are evaluated from left to right, so the order of the four cards is fixed:
    // two for the player, then two for the dealer. Function arguments would give no such
    // guarantee, and a replay could differ.
    m_player = {Deal(), Deal()};
    m_dealer = {Deal(), Deal()};
    bj::CMD_SC_DEAL_POKER deal;
    // Hands lie by chair number, the dealer's at kDealerChair; the other chairs keep an empty
    // entry.
    deal.pokerData.assign(6, bj::stDealPoker{});
    deal.pokerData[m_seat.chairId] = {m_player[0], m_player[1], 0, 0};
    deal.pokerData[bj::kDealerChair] = {m_dealer[0], 0, 0, 0}; // the second card stays hidden
    SendGame(bj::SUB_SC_DEAL_POKER, ToBytes(deal));
    m_state = State::Playing;
    // Two cards worth 21 settle the hand at once, without asking for hit or stand.
    if (Points(m_player) == 21) {
        bj::CMD_SC_PLAYER_BLACK_JACK blackJack;
        blackJack.byChairID = static_cast<std::uint8_t>(m_seat.chairId);
        SendGame(bj::SUB_SC_PLAYER_BLACK_JACK, ToBytes(blackJack));
        DealerAndEnd(false);
        return;
    }
    AskOperate();
}

void BlackJackTable::AskOperate() {
    bj::CMD_SC_NORMAL_OPERATE ask;
    ask.byChairID = static_cast<std::uint8_t>(m_seat.chairId);
    ask.bCanSplitPoker = 0; // this table offers hit and stand only
    SendGame(bj::SUB_SC_NORMAL_OPERATE, ToBytes(ask));
}

void BlackJackTable::OnOperate(std::span<const std::uint8_t> body) {
    if (m_state != State::Playing) {
        Refuse("Place a chip first.");
        return;
    }
    const auto operate = CommonFunctions::BytesToObject<bj::CMD_CS_PLAYER_NORMAL_OPERATE>(body);
    bj::CMD_SC_PLAYER_NORMAL_OPERATE answer;
    answer.byChairID = static_cast<std::uint8_t>(m_seat.chairId);
    if (operate.playerNormalOperate == bj::E_PLAYER_NORMAL_OPERATE_HIT_POKER) {
        const std::uint8_t card = Deal();
        m_player.push_back(card);
        const int points = Points(m_player);
        answer.playerNormalOperate = bj::E_PLAYER_NORMAL_OPERATE_HIT_POKER;
        answer.pokerData = {card, 0, 0, 0};
        answer.bBustPoker = points > 21 ? 1 : 0;
        answer.b21 = points == 21 ? 1 : 0;
        SendGame(bj::SUB_SC_PLAYER_NORMAL_OPERATE, ToBytes(answer));
        // At exactly 21 the player is not asked again and the hand goes to the dealer, just as
        // after a stand. Above 21 the argument is true and the dealer draws nothing.
        if (points >= 21)
            DealerAndEnd(points > 21);
        else
            AskOperate();
    } else if (operate.playerNormalOperate == bj::E_PLAYER_NORMAL_OPERATE_STAND_POKER) {
        answer.playerNormalOperate = bj::E_PLAYER_NORMAL_OPERATE_STAND_POKER;
        answer.bSelfStopPoker = 1;
        SendGame(bj::SUB_SC_PLAYER_NORMAL_OPERATE, ToBytes(answer));
        DealerAndEnd(false);
    } else {
        Refuse("This blackjack table offers hit and stand only.");
        // Asks again after the refusal, since the hand is still open and waits for a hit or a
        // stand.
        AskOperate();
    }
}

// Finishes a hand from each of its three ends: a blackjack on the deal, a stand, or a hit that
// reaches 21 or more. It shows the hidden card, lets the dealer draw, compares, books the result
// and opens the table for the next chip.
void BlackJackTable::DealerAndEnd(bool playerBust) {
    bj::CMD_SC_LOOK_ZJ_SECOND_POKER second;
    second.byPokerData = m_dealer[1];
    SendGame(bj::SUB_SC_LOOK_ZJ_SECOND_POKER, ToBytes(second));
    // The size of 2 separates a blackjack from a 21 reached by hitting, which is compared like an
    // ordinary total.
    const bool playerBlackJack = m_player.size() == 2 && Points(m_player) == 21;
    // Must be read before the dealer draws: the hand still has just its two cards here, so a 21
    // reached later does not count as a blackjack.
    const bool dealerBlackJack = Points(m_dealer) == 21;
    // The dealer draws below 17 while the player still stands (a bust or a blackjack settles the hand).
    while (!playerBust && !playerBlackJack && Points(m_dealer) < bj::kDealerStands) {
        const std::uint8_t card = Deal();
        m_dealer.push_back(card);
        bj::CMD_SC_PLAYER_NORMAL_OPERATE draw;
        draw.playerNormalOperate = bj::E_PLAYER_NORMAL_OPERATE_HIT_POKER;
        draw.pokerData = {card, 0, 0, 0};
        draw.byChairID = bj::kDealerChair;
        draw.bBustPoker = Points(m_dealer) > 21 ? 1 : 0;
        draw.b21 = Points(m_dealer) == 21 ? 1 : 0;
        SendGame(bj::SUB_SC_PLAYER_NORMAL_OPERATE, ToBytes(draw));
    }
    const int player = Points(m_player);
    const int dealer = Points(m_dealer);
    bj::enPlayerWin outcome = bj::E_PLAYER_WIN_LOST;
    // A loss is the default, which covers a bust and a total below the dealer's. The bust has to
    // be tested first: a player with 24 against 18 would otherwise pass as the higher hand.
    std::int64_t win = -m_chip;
    if (playerBust) {
        // lost
    } else if (playerBlackJack && dealerBlackJack) {
        outcome = bj::E_PLAYER_WIN_EVEN;
        win = 0;
    } else if (playerBlackJack) {
        outcome = bj::E_PLAYER_WIN_WIN;
        // This is the gain without the chip, because the chip never left gold; the cast drops any
        // fraction.
        win = static_cast<std::int64_t>(m_chip * bj::C_LOST_RATE_BLACK_JACK);
    } else if (dealer > 21 || player > dealer) {
        outcome = bj::E_PLAYER_WIN_WIN;
        win = static_cast<std::int64_t>(m_chip * bj::C_LOST_RATE_OTHER);
    } else if (player == dealer) {
        outcome = bj::E_PLAYER_WIN_EVEN;
        win = 0;
    }
    m_gold += win;
    // The sum is formed in 64 bits and then limited, so the running total cannot wrap.
    m_total = ClampToInt32(m_total + win);

    bj::CMD_SC_GAME_END end;
    end.gameEndType = dealerBlackJack ? bj::E_GAME_END_TYPE_ZJ_BLACK_JACK : bj::E_GAME_END_TYPE_NORMAL;
    end.gameResult.assign(10, bj::stGameResult{});
    bj::stGameResult& result = end.gameResult[m_seat.chairId];
    result.bPlayerWin = outcome;
    result.bBlackJack = playerBlackJack ? 1 : 0;
    result.iWinGameGold = ClampToInt32(win);
    end.historyScore.assign(5, bj::stHistoryScore{});
    end.historyScore[0] = {1, static_cast<std::uint8_t>(m_seat.chairId), 0, 0, ClampToInt32(win), m_total};
    SendGame(bj::SUB_SC_GAME_END, ToBytes(end));
    SendScore();
    m_log("blackjack: " + std::to_string(player) + " against " + std::to_string(dealer) + ", result " +
          std::to_string(win));
    // Set at the very end, once the end and score messages are out; from here on OnChip takes the
    // next bet.
    m_state = State::Chip;
}

} // namespace hall
