/*
 * Defines the Read members of the five blackjack bodies that have one. Each passes its span to
 * record::FromBytes, so the HALL_RECORD list in the header alone decides offsets, widths and
 * element counts, and a layout change needs no edit here.
 */
#include "protocol/games/CMD_BlackJack.h"

namespace hall::CMD_BlackJack {

CMD_SC_CHIP_LIST CMD_SC_CHIP_LIST::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_CHIP_LIST>(bytes);
}
CMD_SC_DEAL_POKER CMD_SC_DEAL_POKER::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_DEAL_POKER>(bytes);
}
CMD_SC_GAME_END CMD_SC_GAME_END::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_GAME_END>(bytes);
}
stServerPlayerData stServerPlayerData::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<stServerPlayerData>(bytes);
}
CMD_SC_GAME_FREE CMD_SC_GAME_FREE::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_SC_GAME_FREE>(bytes);
}

} // namespace hall::CMD_BlackJack
