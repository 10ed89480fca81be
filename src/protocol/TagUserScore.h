#pragma once
// tagUserScore: the nine score counters of a player, 36 bytes packed. Shared by the user records of
// the room server and the in-memory user data.

#include "gamenet/ByteBuffer.h"
#include "protocol/RecordLayout.h"

#include <cstdint>
#include <span>

namespace hall::CommonType {

/// A player's score counters; readable field by field from a 36-byte run.
struct tagUserScore {
    std::uint32_t lScore = 0;
    std::uint32_t lGameGold = 0;
    std::uint32_t lInsureScore = 0;
    std::uint32_t lWinCount = 0;
    std::uint32_t lLostCount = 0;
    std::uint32_t lDrawCount = 0;
    std::uint32_t lFleeCount = 0;
    std::uint32_t lExperience = 0;
    std::uint32_t lPrizes = 0;

    /// Reads nine uint32 values in order; fewer than 36 bytes is EndOfDataError, extra bytes are ignored.
    static tagUserScore Read(std::span<const std::uint8_t> bytes);
    /// Reads the nine values at the buffer's position (read mode).
    static tagUserScore Read(ByteBuffer& buffer);

    HALL_RECORD(tagUserScore, Packed, 36, HALL_FIELD(lScore, 0), HALL_FIELD(lGameGold, 4),
                HALL_FIELD(lInsureScore, 8), HALL_FIELD(lWinCount, 12), HALL_FIELD(lLostCount, 16),
                HALL_FIELD(lDrawCount, 20), HALL_FIELD(lFleeCount, 24), HALL_FIELD(lExperience, 28),
                HALL_FIELD(lPrizes, 32))
};

static_assert(record::kLayoutsChecked<tagUserScore>);

} // namespace hall::CommonType
