/*
 * Defines the fishing game's wire format: the codes that select a message, the enumerations used
 * inside it and a struct for each body. Fixed bodies get their offsets from a layout beside the
 * fields, and the static_assert at the end checks those layouts at compile time. The large server
 * bodies add a Read and, where a count or index needs bounding, a helper that callers should use
 * instead of the raw field. CMD_C_CatchSweepFish stands apart, with its own writer and reader.
 */
#pragma once
// The fishing game: up to four players shooting at fish that follow server-given traces. Constants,
// sub commands, enumerations and message bodies; every record is packed, so most fields sit at
// unaligned offsets. Counts and indexes a server sends are clamped before they drive a loop.

#include "protocol/RecordLayout.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hall::CMD_Fish {

// The per-seat score arrays in CMD_S_GameStatus have this length, but their layout spells out the
// 4, so both must change together.
inline constexpr int iPlayerCount = 4;
// Five points of 8 bytes, a 2-byte field and four 4-byte fields: 40 + 2 + 16 = 58. The layout of
// CMD_S_FishTrace uses this constant as its total size.
inline constexpr int CMD_S_FishTraceSize = 58;
inline constexpr int iResolutionWidth = 1366;
inline constexpr int iResolutionHeight = 768;
inline constexpr int kBottomHeight = 40;
inline constexpr int iMaxCatchFishCount = 2;
// Equals 2^30 - 1, about half of the positive int32 range.
inline constexpr int iFakeServerIDStart = 1073741823;

/// The 16-bit codes the fire and catch requests carry; the reference server checks the same values.
inline constexpr std::uint16_t FIRE_CODE = 0x5A17;
// CMD_C_CatchFish starts out with this value and CMD_C_UserFire with FIRE_CODE, so a caller that
// fills in the other fields sends the right code without setting it.
inline constexpr std::uint16_t CATCH_FISH_CODE = 0x3C29;

// Sub commands, server to client.
inline constexpr std::uint16_t SUB_S_GAME_CONFIG = 100;
inline constexpr std::uint16_t SUB_S_FISH_TRACE = 101;
inline constexpr std::uint16_t SUB_S_EXCHANGE_FISHSCORE = 102;
inline constexpr std::uint16_t SUB_S_USER_FIRE = 103;
inline constexpr std::uint16_t SUB_S_CATCH_FISH = 104;
inline constexpr std::uint16_t SUB_S_BULLET_ION_TIMEOUT = 105;
inline constexpr std::uint16_t SUB_S_LOCK_TIMEOUT = 106;
inline constexpr std::uint16_t SUB_S_CATCH_SWEEP_FISH = 107;
inline constexpr std::uint16_t SUB_S_CATCH_SWEEP_FISH_RESULT = 108;
inline constexpr std::uint16_t SUB_S_HIT_FISH_LK = 109;
inline constexpr std::uint16_t SUB_S_SWITCH_SCENE = 110;
// The server codes jump from 110 to 114, so they are not a dense range.
inline constexpr std::uint16_t SUB_S_SITSCORESAME = 114;
// Client to server.
inline constexpr std::uint16_t SUB_C_EXCHANGE_FISHSCORE = 1;
inline constexpr std::uint16_t SUB_C_USER_FIRE = 2;
inline constexpr std::uint16_t SUB_C_CATCH_FISH = 3;
inline constexpr std::uint16_t SUB_C_CATCH_SWEEP_FISH = 4;
inline constexpr std::uint16_t SUB_C_HIT_FISH_I = 5;
inline constexpr std::uint16_t SUB_C_ANDROID_BULLET_MUL = 10;

// Enumerations travel as int32 and may hold any value a server sends.
enum TraceType : std::int32_t { TRACE_LINEAR = 0, TRACE_BEZIER = 1 };
// SCENE_KIND_COUNT is 5, one past the last scene. A received value may lie outside 0..4, so check
// it before using it as an index.
enum SceneKind : std::int32_t {
    SCENE_KIND_1 = 0,
    SCENE_KIND_2,
    SCENE_KIND_3,
    SCENE_KIND_4,
    SCENE_KIND_5,
    SCENE_KIND_COUNT,
};
// Names run one ahead of values: FISH_KIND_1 is 0 and FISH_KIND_40 is 39. Index tables with the
// value, not with the number in the name.
enum FishKind : std::int32_t {
    FISH_KIND_1 = 0,
    FISH_KIND_2,
    FISH_KIND_3,
    FISH_KIND_4,
    FISH_KIND_5,
    FISH_KIND_6,
    FISH_KIND_7,
    FISH_KIND_8,
    FISH_KIND_9,
    FISH_KIND_10,
    FISH_KIND_11,
    FISH_KIND_12,
    FISH_KIND_13,
    FISH_KIND_14,
    FISH_KIND_15,
    FISH_KIND_16,
    FISH_KIND_17,
    FISH_KIND_18,
    FISH_KIND_19,
    FISH_KIND_20,
    FISH_KIND_21,
    FISH_KIND_22,
    FISH_KIND_23,
    FISH_KIND_24,
    FISH_KIND_25,
    FISH_KIND_26,
    FISH_KIND_27,
    FISH_KIND_28,
    FISH_KIND_29,
    FISH_KIND_30,
    FISH_KIND_31,
    FISH_KIND_32,
    FISH_KIND_33,
    FISH_KIND_34,
    FISH_KIND_35,
    FISH_KIND_36,
    FISH_KIND_37,
    FISH_KIND_38,
    FISH_KIND_39,
    FISH_KIND_40,
    // Comes out as 40, the length of the fish tables in CMD_S_GameConfig. A kind added above it
    // raises this count but leaves the tables and the 894-byte layout as they are.
    FISH_KIND_COUNT,
};
// Each ion kind is its normal kind plus 4: BULLET_KIND_3_NORMAL is 2 and BULLET_KIND_3_ION is 6.
// Keep the two groups in the same order so that this holds.
enum BulletKind : std::int32_t {
    BULLET_KIND_1_NORMAL = 0,
    BULLET_KIND_2_NORMAL = 1,
    BULLET_KIND_3_NORMAL = 2,
    BULLET_KIND_4_NORMAL = 3,
    BULLET_KIND_1_ION = 4,
    BULLET_KIND_2_ION = 5,
    BULLET_KIND_3_ION = 6,
    BULLET_KIND_4_ION = 7,
    BULLET_KIND_COUNT = 8,
};

using Bytes = std::vector<std::uint8_t>;

// Both a value type and a wire record: two 4-byte floats, 8 bytes, which is the element size
// behind the 40 bytes of points in CMD_S_FishTrace.
struct FPoint {
    float x = 0;
    float y = 0;

    // Has to be declared because the two-argument constructor suppresses the implicit one, and a
    // vector needs it to create points by count.
    FPoint() = default;
    FPoint(float x_, float y_) : x(x_), y(y_) {}

    HALL_RECORD(FPoint, Packed, 8, HALL_FIELD(x, 0), HALL_FIELD(y, 4))
};

// The 2-byte chair puts both 64-bit scores at unaligned offsets, 2 and 10. Natural alignment would
// need 24 bytes instead of 18.
struct CMD_S_ExchangeFishScore {
    std::uint16_t wChairID = 0;
    std::int64_t swap_fish_score = 0;
    std::int64_t fish_score_ = 0;

    HALL_RECORD(CMD_S_ExchangeFishScore, Packed, 18, HALL_FIELD(wChairID, 0), HALL_FIELD(swap_fish_score, 2),
                HALL_FIELD(fish_score_, 10))
};

struct CMD_S_UserFire {
    BulletKind bullet_kind = BULLET_KIND_1_NORMAL;
    std::int32_t bullet_id = 0;
    std::uint16_t chair_id = 0;
    std::uint16_t android_chairid = 0;
    // Takes up bytes 12 and 13. Dropping it from the layout would shift angle and the fields after
    // it.
    std::uint16_t wUnk = 0;
    float angle = 0;
    std::int32_t bullet_mulriple = 0;
    std::int32_t lock_fishid = 0;
    std::int64_t llHaveScore = 0;

    HALL_RECORD(CMD_S_UserFire, Packed, 34, HALL_FIELD(bullet_kind, 0), HALL_FIELD(bullet_id, 4),
                HALL_FIELD(chair_id, 8), HALL_FIELD(android_chairid, 10), HALL_FIELD(wUnk, 12),
                HALL_FIELD(angle, 14), HALL_FIELD(bullet_mulriple, 18), HALL_FIELD(lock_fishid, 22),
                HALL_FIELD(llHaveScore, 26))
};

// fish_id sits directly after the chair, at 2, with wUnk behind it at 6. CMD_S_CatchSweepFish has
// these two the other way round.
struct CMD_S_CatchFish {
    std::uint16_t chair_id = 0;
    std::int32_t fish_id = 0;
    std::uint16_t wUnk = 0;
    // The enumeration has int32 as its fixed underlying type, so fish kinds above the named bullet
    // kinds, up to 39, are still valid values.
    BulletKind fish_kind = BULLET_KIND_1_NORMAL; // declared with the bullet enumeration, as servers send it
    // One byte at 12, so the 64-bit score follows at 13.
    std::uint8_t bullet_ion = 0;
    std::int64_t fish_score = 0;

    HALL_RECORD(CMD_S_CatchFish, Packed, 21, HALL_FIELD(chair_id, 0), HALL_FIELD(fish_id, 2),
                HALL_FIELD(wUnk, 6), HALL_FIELD(fish_kind, 8), HALL_FIELD(bullet_ion, 12),
                HALL_FIELD(fish_score, 13))
};

struct CMD_S_BulletIonTimeout {
    std::uint16_t chair_id = 0;

    HALL_RECORD(CMD_S_BulletIonTimeout, Packed, 2, HALL_FIELD(chair_id, 0))
};

// wUnk comes before fish_id here, which puts the id at 4 rather than 2. The same fields in another
// order would still add up to 8 bytes, so a mix-up would not show in the size.
struct CMD_S_CatchSweepFish {
    std::uint16_t chair_id = 0;
    std::uint16_t wUnk = 0;
    std::int32_t fish_id = 0;

    HALL_RECORD(CMD_S_CatchSweepFish, Packed, 8, HALL_FIELD(chair_id, 0), HALL_FIELD(wUnk, 2),
                HALL_FIELD(fish_id, 4))
};

// Two 32-bit values after a 2-byte chair, at 2 and 6, for 10 bytes. CMD_S_SetScoreSame is also 10
// bytes, so the sub command must tell them apart.
struct CMD_S_HitFishLK {
    std::uint16_t chair_id = 0;
    std::int32_t fish_id = 0;
    std::int32_t fish_mulriple = 0;

    HALL_RECORD(CMD_S_HitFishLK, Packed, 10, HALL_FIELD(chair_id, 0), HALL_FIELD(fish_id, 2),
                HALL_FIELD(fish_mulriple, 6))
};

struct CMD_S_SetScoreSame {
    std::uint16_t wChairID = 0;
    std::int64_t fishScore = 0;

    HALL_RECORD(CMD_S_SetScoreSame, Packed, 10, HALL_FIELD(wChairID, 0), HALL_FIELD(fishScore, 2))
};

// The request carries no amount and no chair, just wUnk and the one-byte increase.
struct CMD_C_ExchangeFishScore {
    std::uint16_t wUnk = 0;
    std::uint8_t increase = 0;

    HALL_RECORD(CMD_C_ExchangeFishScore, Packed, 3, HALL_FIELD(wUnk, 0), HALL_FIELD(increase, 2))
};

// Unlike CMD_S_UserFire, this body names no chair and no bullet id.
struct CMD_C_UserFire {
    std::uint32_t wUnkTime = 0;
    BulletKind bullet_kind = BULLET_KIND_1_NORMAL;
    float angle = 0;
    // Must keep its default, since it is an ordinary field that goes out with whatever value it
    // holds.
    std::uint16_t wUnkFireCode = FIRE_CODE;
    std::int32_t bullet_mulriple = 0;
    std::int32_t lock_fishid = 0;

    HALL_RECORD(CMD_C_UserFire, Packed, 22, HALL_FIELD(wUnkTime, 0), HALL_FIELD(bullet_kind, 4),
                HALL_FIELD(angle, 8), HALL_FIELD(wUnkFireCode, 12), HALL_FIELD(bullet_mulriple, 14),
                HALL_FIELD(lock_fishid, 18))
};

// Its code sits at offset 6, after the chair and the fish id. The four 32-bit fields follow from 8
// to 23, so the body ends at 24.
struct CMD_C_CatchFish {
    std::uint16_t chair_id = 0;
    std::int32_t fish_id = 0;
    std::uint16_t wUnkCatchFishCode = CATCH_FISH_CODE;
    std::int32_t iKillMulriple = 0;
    BulletKind bullet_kind = BULLET_KIND_1_NORMAL;
    std::int32_t bullet_id = 0;
    std::int32_t bullet_mulriple = 0;

    HALL_RECORD(CMD_C_CatchFish, Packed, 24, HALL_FIELD(chair_id, 0), HALL_FIELD(fish_id, 2),
                HALL_FIELD(wUnkCatchFishCode, 6), HALL_FIELD(iKillMulriple, 8), HALL_FIELD(bullet_kind, 12),
                HALL_FIELD(bullet_id, 16), HALL_FIELD(bullet_mulriple, 20))
};

struct CMD_C_HitFishLK {
    std::uint16_t wUnk = 0;
    std::int32_t fish_id = 0;

    HALL_RECORD(CMD_C_HitFishLK, Packed, 6, HALL_FIELD(wUnk, 0), HALL_FIELD(fish_id, 2))
};

// bullet_kind comes last here, at 10, whereas CMD_C_CatchFish places it before bullet_id. Copy
// between the two by field, not as a block of bytes.
struct CMD_C_AndroidBulletMul {
    std::uint16_t chair_id = 0;
    std::int32_t bullet_id = 0;
    std::int32_t bullet_mulriple = 0;
    BulletKind bullet_kind = BULLET_KIND_1_NORMAL;

    HALL_RECORD(CMD_C_AndroidBulletMul, Packed, 14, HALL_FIELD(chair_id, 0), HALL_FIELD(bullet_id, 2),
                HALL_FIELD(bullet_mulriple, 6), HALL_FIELD(bullet_kind, 10))
};

// --- bodies the client reads (short bodies read as zeros, trailing bytes are ignored) ---

struct CMD_S_GameStatus {
    std::uint32_t game_version = 0;
    // Four 8-byte scores take 32 bytes, from 4 to 35, so exchange_fish_score starts at 36 and the
    // body ends at 68.
    std::vector<std::int64_t> fish_score;          ///< one per seat
    std::vector<std::int64_t> exchange_fish_score; ///< one per seat

    static CMD_S_GameStatus Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_GameStatus, Packed, 68, HALL_FIELD(game_version, 0), HALL_ARRAY(fish_score, 4, 4),
                HALL_ARRAY(exchange_fish_score, 4, 36))
};

/// The table's rules; the 40-entry arrays are indexed by FishKind, the 8-entry ones by BulletKind.
struct CMD_S_GameConfig {
    std::int32_t exchange_ratio_userscore = 0;
    std::int32_t exchange_ratio_fishscore = 0;
    std::int32_t exchange_count = 0;
    std::int32_t min_bullet_multiple = 0;
    std::int32_t max_bullet_multiple = 0;
    std::int32_t bomb_range_width = 0;
    std::int32_t bomb_range_height = 0;
    // These 2 bytes put the tables at 30 instead of 28, so the 32-bit entries are unaligned on the
    // wire.
    std::uint16_t wUnk = 0;
    // Each fish table is 40 x 4 = 160 bytes, which gives the starts 30, 190, 350, 510 and 670.
    // Prefer FishMultiple over indexing this one with a received kind.
    std::vector<std::int32_t> fish_multiple;
    std::vector<std::int32_t> fish_speed;
    std::vector<std::int32_t> fish_bounding_box_width;
    std::vector<std::int32_t> fish_bounding_box_height;
    std::vector<std::int32_t> fish_hit_radius;
    // The two bullet tables take 8 x 4 = 32 bytes each, at 830 and 862, and close the body at 894.
    std::vector<std::int32_t> bullet_speed;
    std::vector<std::int32_t> net_radius;

    static CMD_S_GameConfig Read(std::span<const std::uint8_t> bytes);
    /// fish_multiple of a kind; 0 for a kind outside the table.
    std::int32_t FishMultiple(std::int32_t kind) const;

    HALL_RECORD(CMD_S_GameConfig, Packed, 894, HALL_FIELD(exchange_ratio_userscore, 0),
                HALL_FIELD(exchange_ratio_fishscore, 4), HALL_FIELD(exchange_count, 8),
                HALL_FIELD(min_bullet_multiple, 12), HALL_FIELD(max_bullet_multiple, 16),
                HALL_FIELD(bomb_range_width, 20), HALL_FIELD(bomb_range_height, 24), HALL_FIELD(wUnk, 28),
                HALL_ARRAY(fish_multiple, 40, 30), HALL_ARRAY(fish_speed, 40, 190),
                HALL_ARRAY(fish_bounding_box_width, 40, 350), HALL_ARRAY(fish_bounding_box_height, 40, 510),
                HALL_ARRAY(fish_hit_radius, 40, 670), HALL_ARRAY(bullet_speed, 8, 830),
                HALL_ARRAY(net_radius, 8, 862))
};

struct CMD_S_FishTrace {
    std::vector<FPoint> init_pos; ///< five points
    std::uint16_t wUnk = 0;
    // Raw value from the server, possibly negative or above 5. Points applies the bounds, so loop
    // over its span rather than up to this count.
    std::int32_t init_count = 0;
    FishKind fish_kind = FISH_KIND_1;
    std::int32_t fish_id = 0;
    TraceType trace_type = TRACE_LINEAR;

    static CMD_S_FishTrace Read(std::span<const std::uint8_t> bytes);
    /// The trace points the server named: init_count clamped to 0..5.
    std::span<const FPoint> Points() const;

    HALL_RECORD(CMD_S_FishTrace, Packed, CMD_S_FishTraceSize, HALL_ARRAY(init_pos, 5, 0),
                HALL_FIELD(wUnk, 40), HALL_FIELD(init_count, 42), HALL_FIELD(fish_kind, 46),
                HALL_FIELD(fish_id, 50), HALL_FIELD(trace_type, 54))
};

struct CMD_S_CatchSweepFishResult {
    std::uint16_t chair_id = 0;
    std::int32_t fish_id = 0;
    std::int64_t fish_score = 0;
    // With no count on the wire, this field cannot bound a loop over catch_fish_id.
    std::int32_t catch_fish_count = 0; ///< not on the wire: stays 0
    // Read as 300 slots whatever the catch was, 14 + 1200 = 1214 bytes in all.
    std::vector<std::int32_t> catch_fish_id;

    static CMD_S_CatchSweepFishResult Read(std::span<const std::uint8_t> bytes);

    HALL_RECORD(CMD_S_CatchSweepFishResult, Packed, 1214, HALL_FIELD(chair_id, 0), HALL_FIELD(fish_id, 2),
                HALL_FIELD(fish_score, 6), HALL_ARRAY(catch_fish_id, 300, 14))
};

struct CMD_S_SwitchScene {
    SceneKind scene_kind = SCENE_KIND_1;
    // Kept as received. A value of 1000 stays here, while FishCount returns 300 for a body that
    // was read.
    std::int32_t fish_count = 0;
    std::vector<std::int32_t> fish_kind; ///< FishKind values
    // Runs parallel to fish_kind: the same index gives one fish's kind and id. FishCount stays
    // within the shorter of the two.
    std::vector<std::int32_t> fish_id;

    static CMD_S_SwitchScene Read(std::span<const std::uint8_t> bytes);
    /// fish_count clamped to 0..300, the length of both arrays.
    std::size_t FishCount() const;

    HALL_RECORD(CMD_S_SwitchScene, Packed, 2408, HALL_FIELD(scene_kind, 0), HALL_FIELD(fish_count, 4),
                HALL_ARRAY(fish_kind, 300, 8), HALL_ARRAY(fish_id, 300, 1208))
};

// --- body the client writes ---

/// A sweep catch: exactly 300 fish ids are written, zeros past the array, entries past 300 dropped.
struct CMD_C_CatchSweepFish {
    // 2 + 4 + 2 + 4 bytes of head plus 300 x 4 bytes of ids. Kept by hand, so it must change with
    // the fields that GetBytes and Read handle.
    static constexpr std::size_t kSize = 1212;
    static constexpr std::size_t kMaxFish = 300;

    std::uint16_t chair_id = 0;
    std::int32_t fish_id = 0;
    std::uint16_t wUnk = 0;
    std::int32_t catch_fish_count = 0;
    // Starts with the full 300 zeros, so a default request equals what Read gives for its own
    // bytes.
    std::vector<std::int32_t> catch_fish_id = std::vector<std::int32_t>(kMaxFish, 0);

    Bytes GetBytes() const;
    /// The server's reader: a short body reads as zeros.
    static CMD_C_CatchSweepFish Read(std::span<const std::uint8_t> bytes);

    // Array length counts too: a request set up with 3 ids reads back with 300 and compares
    // unequal, though its bytes are the same.
    bool operator==(const CMD_C_CatchSweepFish&) const = default;
};

// Lists the types that have a HALL_RECORD. CMD_C_CatchSweepFish has none, so this check does not
// cover its size or field order.
static_assert(record::kLayoutsChecked<
              FPoint, CMD_S_ExchangeFishScore, CMD_S_UserFire, CMD_S_CatchFish, CMD_S_BulletIonTimeout,
              CMD_S_CatchSweepFish, CMD_S_HitFishLK, CMD_S_SetScoreSame, CMD_C_ExchangeFishScore,
              CMD_C_UserFire, CMD_C_CatchFish, CMD_C_HitFishLK, CMD_C_AndroidBulletMul, CMD_S_GameStatus,
              CMD_S_GameConfig, CMD_S_FishTrace, CMD_S_CatchSweepFishResult, CMD_S_SwitchScene>);

} // namespace hall::CMD_Fish
