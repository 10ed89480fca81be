#pragma once
// The games the reference room server plays at a table: the slot game and blackjack (one player
// against the dealer). Rules are ours and kept simple (apps/hallserve/README.md); every draw comes
// from a generator seeded by the server's --seed and the game, so a session replays exactly.
//
// A table answers through its Sender and holds no socket: tests drive it directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace hall {

/// Game kinds, as the room list's wGameID names them and the room logon's dwProcessVersion asks.
enum class TableGame : std::uint32_t { None = 0, BlackJack = 1, Slot = 3 };

/// Gold every game session starts with; nothing is stored between sessions.
inline constexpr std::int64_t kTableStartGold = 100000;

class GameTable {
public:
    using Sender =
        std::function<void(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t>)>;
    using Logger = std::function<void(const std::string&)>;

    struct Seat {
        std::uint32_t userId = 0;
        std::uint16_t tableId = 0;
        std::uint16_t chairId = 0;
    };

    virtual ~GameTable() = default;

    /// The table for a game, or null for TableGame::None.
    static std::unique_ptr<GameTable> Make(TableGame game, std::uint64_t seed, Seat seat, Sender send,
                                           Logger log);

    /// The client is ready (SUB_GF_INFO): the option, the scene and what the game sends first.
    virtual void Start(std::uint8_t allowLookon) = 0;
    /// One MDM_GF_GAME message from the client.
    virtual void OnGameMessage(std::uint16_t subCmd, std::span<const std::uint8_t> body) = 0;

    std::int64_t Gold() const { return m_gold; }

protected:
    GameTable(std::uint64_t seed, TableGame game, Seat seat, Sender send, Logger log);

    /// A draw in [0, n).
    std::uint32_t Draw(std::uint32_t n);
    void Send(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body) {
        m_send(mainCmd, subCmd, body);
    }
    void SendGame(std::uint16_t subCmd, std::span<const std::uint8_t> body);
    void SendOption(std::uint8_t gameStatus, std::uint8_t allowLookon);
    void SendScene(std::span<const std::uint8_t> scene);
    /// A system message to the player (a refused request).
    void Refuse(const std::string& text);
    /// The player's new score (SUB_GR_USER_SCORE).
    void SendScore();

    Seat m_seat;
    std::int64_t m_gold = kTableStartGold;
    Logger m_log;

private:
    std::mt19937_64 m_random;
    Sender m_send;
};

/// The slot game: chip, main result, mary rounds, collect or double-up with big-or-small.
class SlotTable : public GameTable {
public:
    SlotTable(std::uint64_t seed, Seat seat, Sender send, Logger log);

    void Start(std::uint8_t allowLookon) override;
    void OnGameMessage(std::uint16_t subCmd, std::span<const std::uint8_t> body) override;

    /// Bet per line for each bet index.
    static const std::vector<std::uint32_t>& BetList();

private:
    enum class State { Chip, Mary, TimeOrGet, BigOrSmall };

    void OnChip(std::span<const std::uint8_t> body);
    void OnMary();
    void OnTimeOrGet(std::span<const std::uint8_t> body);
    void OnBigOrSmall(std::span<const std::uint8_t> body);
    void AfterWin();
    std::uint8_t DrawSymbol();

    State m_state = State::Chip;
    std::vector<std::uint8_t> m_board;
    std::int64_t m_bet = 0;
    std::int64_t m_pending = 0; ///< won and not yet collected
    std::uint8_t m_maryCount = 0;
    std::vector<std::uint8_t> m_history; ///< double-up outcomes, newest last
};

/// Blackjack: chip list, chip, deal, hit or stand, the dealer's draw, game end.
class BlackJackTable : public GameTable {
public:
    BlackJackTable(std::uint64_t seed, Seat seat, Sender send, Logger log);

    void Start(std::uint8_t allowLookon) override;
    void OnGameMessage(std::uint16_t subCmd, std::span<const std::uint8_t> body) override;

    /// The points of a hand: aces count 11 unless that busts, pictures 10.
    static int Points(const std::vector<std::uint8_t>& cards);
    /// The five chip values offered.
    static std::vector<std::uint32_t> ChipList();

private:
    enum class State { Chip, Playing };

    void OnChip(std::span<const std::uint8_t> body);
    void OnOperate(std::span<const std::uint8_t> body);
    std::uint8_t Deal();
    void AskOperate();
    void DealerAndEnd(bool playerBust);

    State m_state = State::Chip;
    std::vector<std::uint8_t> m_deck;
    std::vector<std::uint8_t> m_player;
    std::vector<std::uint8_t> m_dealer;
    std::int32_t m_chip = 0;
    std::int32_t m_total = 0; ///< sum of this session's results
};

} // namespace hall
