#pragma once
// The slot game: a 3 x 5 board of symbols with nine pay lines, a bonus ring ("mary" rounds) and a
// dice double-up (big or small). Constants, sub commands, tables and message bodies. Symbol values and
// ring positions come from the server, so every table lookup checks its index.

#include "protocol/RecordLayout.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hall::CMD_Shuihuzhuan {

inline constexpr std::uint16_t GAME_PLAYER = 1;
inline constexpr std::uint16_t GS_WK_FREE = 0;
inline constexpr std::uint16_t GS_WK_PLAYING = 100;
// Game states.
inline constexpr std::uint16_t D_GAME_STATE_NULL = 0;
inline constexpr std::uint16_t D_GAME_STATE_CHIP = 1;
inline constexpr std::uint16_t D_GAME_STATE_MARY = 2;
inline constexpr std::uint16_t D_GAME_STATE_TIME_OR_GET_MAIN = 3;
inline constexpr std::uint16_t D_GAME_STATE_TIME_OR_GET_MARY = 4;
inline constexpr std::uint16_t D_GAME_STATE_TIME_OR_GET_TIME = 5;
inline constexpr std::uint16_t D_GAME_STATE_BIG_OR_SMA = 6;
// Symbols.
inline constexpr std::uint8_t D_IMG_SHUI_HU_ZHUAN = 0;
inline constexpr std::uint8_t D_IMG_COUNT = 9;
inline constexpr std::uint8_t D_IMG_EXIT = 9; ///< the exit symbol: the same value as D_IMG_COUNT
// Board.
inline constexpr std::uint16_t D_LINE_COUNT = 9;
inline constexpr std::uint16_t D_ROW_COUNT = 3;
inline constexpr std::uint16_t D_COL_COUNT = 5;
inline constexpr std::uint16_t D_MIN_LINE = 3;
inline constexpr std::uint16_t D_MAX_LINE = 5;
inline constexpr std::uint16_t D_BET_INDEX_COUNT = 10;
// Bonus ring.
inline constexpr std::uint16_t D_MARY_TOTAL_COUNT = 24;
inline constexpr std::uint16_t D_MARY_PRIZE_COUNT = 4;
// Dice and double-up choices.
inline constexpr std::uint16_t D_POINT_MAX = 6;
inline constexpr std::uint16_t D_POINT_MID = 7;
inline constexpr std::uint16_t D_TIME_SMA = 1;
inline constexpr std::uint16_t D_TIME_MID = 2;
inline constexpr std::uint16_t D_TIME_BIG = 3;
inline constexpr std::uint16_t D_HIS_COUNT = 10;

/// The sub commands, fields set by the constructor.
struct CMD_Shuihuzhuan {
    // Server to client.
    std::uint16_t SUB_SC_MAIN_RESULT = 0;
    std::uint16_t SUB_SC_MARY_RESULT = 1;
    std::uint16_t SUB_SC_BIG_OR_SMA = 2;
    std::uint16_t SUB_SC_BIG_OR_SMA_RESULT = 3;
    std::uint16_t SUB_SC_GET = 4;
    // Client to server.
    std::uint16_t SUB_CS_CHIP = 0;
    std::uint16_t SUB_CS_MARY = 1;
    std::uint16_t SUB_CS_TIME_OR_GET = 2;
    std::uint16_t SUB_CS_BIG_OR_SMA = 3;
};

/// The nine pay lines, five cell indexes each; cells are numbered row by row (top 0-4, middle 5-9,
/// bottom 10-14).
inline constexpr std::array<std::array<std::uint8_t, 5>, 9> C_IMG_LIST = {{
    {5, 6, 7, 8, 9},
    {0, 1, 2, 3, 4},
    {10, 11, 12, 13, 14},
    {0, 6, 12, 8, 4},
    {10, 6, 2, 8, 14},
    {0, 1, 7, 3, 4},
    {10, 11, 7, 13, 14},
    {5, 11, 12, 13, 9},
    {5, 1, 2, 3, 9},
}};

/// The symbol at each of the 24 positions of the bonus ring.
inline constexpr std::array<std::uint8_t, 24> C_MARY_IMG = {9, 5, 7, 1, 8, 6, 9, 3, 5, 7, 8, 2,
                                                            9, 4, 6, 8, 5, 3, 9, 4, 7, 8, 6, 2};

/// Display names of symbols 0 to 9 (9 is the exit symbol).
inline constexpr std::array<std::string_view, 10> C_IMG_TEXT = {
    "水浒传", "忠义堂", "替天行道", "宋江", "林冲", "鲁智深", "大刀", "双枪", "斧子", "退出"};
/// Double-up outcomes: none, small, draw, big.
inline constexpr std::array<std::string_view, 4> C_BIG_OR_SMA_TEXT = {"空", "小", "和", "大"};

/// The name of a symbol a server sent; empty for a value outside the table.
std::string_view ImgText(int symbol);
/// The ring symbol at a stop position a server sent; D_IMG_EXIT for a position outside the ring.
std::uint8_t MaryImg(int stopIndex);

using Bytes = std::vector<std::uint8_t>;

struct CMD_SC_GET {
    std::int32_t iWinScore = 0;

    HALL_RECORD(CMD_SC_GET, Packed, 4, HALL_FIELD(iWinScore, 0))
};

// --- bodies the client reads (short bodies read as zeros, trailing bytes are ignored) ---

struct CMD_SC_GAME_SCENE {
    std::vector<std::uint32_t> dwBetList;
    std::uint8_t byGameState = 0;
    std::uint8_t byLine = 0;
    std::uint8_t byBetIndex = 0;
    Bytes byImg; ///< the board, cell by cell
    std::uint8_t byMaryCount = 0;
    Bytes byPrizeImg;
    std::uint8_t byStopIndex = 0;
    std::int32_t iWinScore = 0;
    Bytes byHisBigSma;

    static CMD_SC_GAME_SCENE Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_GAME_SCENE, Packed, 78, HALL_ARRAY(dwBetList, 10, 0), HALL_FIELD(byGameState, 40),
                HALL_FIELD(byLine, 41), HALL_FIELD(byBetIndex, 42), HALL_ARRAY(byImg, 15, 43),
                HALL_FIELD(byMaryCount, 58), HALL_ARRAY(byPrizeImg, 4, 59), HALL_FIELD(byStopIndex, 63),
                HALL_FIELD(iWinScore, 64), HALL_ARRAY(byHisBigSma, 10, 68))
};

struct CMD_SC_MAIN_RESULT {
    Bytes byImg;      ///< 15 cells
    Bytes byLineType; ///< 9 lines x 5 cells
    std::uint8_t byMaryCount = 0;
    Bytes bHelp1;
    std::int32_t iWinScore = 0;

    static CMD_SC_MAIN_RESULT Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_MAIN_RESULT, Packed, 68, HALL_ARRAY(byImg, 15, 0), HALL_ARRAY(byLineType, 45, 15),
                HALL_FIELD(byMaryCount, 60), HALL_ARRAY(bHelp1, 3, 61), HALL_FIELD(iWinScore, 64))
};

struct CMD_SC_MARY_RESULT {
    Bytes byPrizeImg;
    std::uint8_t byMaryCount = 0;
    std::uint8_t byStopIndex = 0;
    Bytes bHelp1;
    std::int32_t iWinScore = 0;

    static CMD_SC_MARY_RESULT Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_MARY_RESULT, Packed, 12, HALL_ARRAY(byPrizeImg, 4, 0), HALL_FIELD(byMaryCount, 4),
                HALL_FIELD(byStopIndex, 5), HALL_ARRAY(bHelp1, 2, 6), HALL_FIELD(iWinScore, 8))
};

struct CMD_SC_BIG_OR_SMA_RESULT {
    std::uint8_t byPoint1 = 0;
    std::uint8_t byPoint2 = 0;
    Bytes bHelp1;
    std::int32_t iWinScore = 0;

    static CMD_SC_BIG_OR_SMA_RESULT Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_SC_BIG_OR_SMA_RESULT, Packed, 8, HALL_FIELD(byPoint1, 0), HALL_FIELD(byPoint2, 1),
                HALL_ARRAY(bHelp1, 2, 2), HALL_FIELD(iWinScore, 4))
};

// --- bodies the client writes: GetBytes writes bHelp1 as it is ---

struct CMD_CS_CHIP {
    std::uint8_t byLine = 0;
    std::uint8_t byBetIndex = 0;
    Bytes bHelp1 = Bytes(2, 0);

    CMD_CS_CHIP() = default;
    CMD_CS_CHIP(std::uint8_t line, std::uint8_t betIndex) : byLine(line), byBetIndex(betIndex) {}
    Bytes GetBytes() const;

    HALL_RECORD(CMD_CS_CHIP, Packed, 4, HALL_FIELD(byLine, 0), HALL_FIELD(byBetIndex, 1),
                HALL_ARRAY(bHelp1, 2, 2))
};

/// bTime 1 asks for the double-up, 0 collects the win.
struct CMD_CS_TIME_OR_GET {
    std::uint8_t bTime = 0;
    Bytes bHelp1 = Bytes(3, 0);

    CMD_CS_TIME_OR_GET() = default;
    explicit CMD_CS_TIME_OR_GET(std::uint8_t time) : bTime(time) {}
    Bytes GetBytes() const;

    HALL_RECORD(CMD_CS_TIME_OR_GET, Packed, 4, HALL_FIELD(bTime, 0), HALL_ARRAY(bHelp1, 3, 1))
};

/// byTime: D_TIME_SMA, D_TIME_MID or D_TIME_BIG.
struct CMD_CS_BIG_OR_SMA {
    std::uint8_t byTime = 0;
    Bytes bHelp1 = Bytes(3, 0);

    CMD_CS_BIG_OR_SMA() = default;
    explicit CMD_CS_BIG_OR_SMA(std::uint8_t time) : byTime(time) {}
    Bytes GetBytes() const;

    HALL_RECORD(CMD_CS_BIG_OR_SMA, Packed, 4, HALL_FIELD(byTime, 0), HALL_ARRAY(bHelp1, 3, 1))
};

static_assert(
    record::kLayoutsChecked<CMD_SC_GET, CMD_SC_GAME_SCENE, CMD_SC_MAIN_RESULT, CMD_SC_MARY_RESULT,
                            CMD_SC_BIG_OR_SMA_RESULT, CMD_CS_CHIP, CMD_CS_TIME_OR_GET, CMD_CS_BIG_OR_SMA>);

} // namespace hall::CMD_Shuihuzhuan
