/*
 * Reads the fishing game's server bodies through their layouts and bounds what they claim before
 * callers use it. FishMultiple, Points and FishCount are the guarded ways into the arrays. The
 * sweep request is converted by hand in both directions.
 */
#include "protocol/games/CMD_Fish.h"

#include "gamenet/ByteBuffer.h"

#include <algorithm>

namespace hall::CMD_Fish {

CMD_S_GameStatus CMD_S_GameStatus::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_GameStatus>(bytes);
}

CMD_S_GameConfig CMD_S_GameConfig::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_GameConfig>(bytes);
}

std::int32_t CMD_S_GameConfig::FishMultiple(std::int32_t kind) const {
    // An empty table, as in a default-built config, gives 0 for each kind.
    if (kind < 0 || static_cast<std::size_t>(kind) >= fish_multiple.size())
        return 0;
    return fish_multiple[static_cast<std::size_t>(kind)];
}

CMD_S_FishTrace CMD_S_FishTrace::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_FishTrace>(bytes);
}

std::span<const FPoint> CMD_S_FishTrace::Points() const {
    // Clamping comes before the cast, since -1 would become a huge size. A count of 7 gives 5.
    const std::size_t count = static_cast<std::size_t>(std::clamp(init_count, 0, 5));
    // The second bound covers an init_pos that is still empty. The span views init_pos, so it must
    // not outlive the trace.
    return std::span<const FPoint>(init_pos).first(std::min(count, init_pos.size()));
}

CMD_S_CatchSweepFishResult CMD_S_CatchSweepFishResult::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_CatchSweepFishResult>(bytes);
}

CMD_S_SwitchScene CMD_S_SwitchScene::Read(std::span<const std::uint8_t> bytes) {
    return record::FromBytes<CMD_S_SwitchScene>(bytes);
}

std::size_t CMD_S_SwitchScene::FishCount() const {
    const auto count = static_cast<std::size_t>(std::clamp(fish_count, 0, 300));
    return std::min({count, fish_kind.size(), fish_id.size()});
}

Bytes CMD_C_CatchSweepFish::GetBytes() const {
    ByteBuffer buffer;
    buffer.WriteUInt16(chair_id);
    buffer.WriteInt(fish_id);
    buffer.WriteUInt16(wUnk);
    // Written as set, without comparing it to the array's length.
    buffer.WriteInt(catch_fish_count);
    for (std::size_t i = 0; i < kMaxFish; ++i)
        buffer.WriteInt(i < catch_fish_id.size() ? catch_fish_id[i] : 0);
    return buffer.ToBytes();
}

CMD_C_CatchSweepFish CMD_C_CatchSweepFish::Read(std::span<const std::uint8_t> bytes) {
    Bytes body(bytes.begin(), bytes.end());
    // Pads a short body and cuts a long one, so the reads below always have 1212 bytes.
    body.resize(kSize, 0);
    ByteBuffer buffer(std::move(body));
    CMD_C_CatchSweepFish catchSweep;
    catchSweep.chair_id = buffer.ReadUInt16();
    catchSweep.fish_id = buffer.ReadInt();
    catchSweep.wUnk = buffer.ReadUInt16();
    catchSweep.catch_fish_count = buffer.ReadInt();
    catchSweep.catch_fish_id = buffer.ReadInt32s(static_cast<int>(kMaxFish));
    return catchSweep;
}

} // namespace hall::CMD_Fish
