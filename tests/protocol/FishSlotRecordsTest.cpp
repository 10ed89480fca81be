// Fishing and slot game bodies: unaligned offsets byte by byte, the 1212-byte sweep catch, the reels
// and the writers with values, and the server counts and indexes that are clamped before use.

#include "ByteChecks.h"
#include "protocol/CommonFunctions.h"
#include "protocol/games/CMD_Fish.h"
#include "protocol/games/CMD_Shuihuzhuan.h"

#include <bit>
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

// Stores the low bytes of the value, least significant first: 555 is 0x22B, so a width of 4 writes
// 2B 02 00 00. The width must not exceed 8, since a shift by 64 bits is undefined. The checked
// access throws if an offset lies outside the buffer.
void PutLe(Bytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(FishSlotRecordSizes, MatchTheirTables) {
    using namespace CMD_Fish;
    using namespace CMD_Shuihuzhuan;
    // Sizes are pinned because a single added or resized field moves everything after it. Requests
    // that build their own bytes are measured through GetBytes, the others through the common
    // conversion.
    const SizeCase cases[] = {
        {"FPoint", Converted<FPoint>(), 8},
        {"CMD_S_ExchangeFishScore", Converted<CMD_S_ExchangeFishScore>(), 18},
        {"CMD_S_UserFire", Converted<CMD_S_UserFire>(), 34},
        {"CMD_S_CatchFish", Converted<CMD_S_CatchFish>(), 21},
        {"CMD_S_BulletIonTimeout", Converted<CMD_S_BulletIonTimeout>(), 2},
        {"CMD_S_CatchSweepFish", Converted<CMD_S_CatchSweepFish>(), 8},
        {"CMD_S_HitFishLK", Converted<CMD_S_HitFishLK>(), 10},
        {"CMD_S_SetScoreSame", Converted<CMD_S_SetScoreSame>(), 10},
        {"CMD_C_ExchangeFishScore", Converted<CMD_C_ExchangeFishScore>(), 3},
        {"CMD_C_UserFire", Converted<CMD_C_UserFire>(), 22},
        {"CMD_C_CatchFish", Converted<CMD_C_CatchFish>(), 24},
        {"CMD_C_HitFishLK", Converted<CMD_C_HitFishLK>(), 6},
        {"CMD_C_AndroidBulletMul", Converted<CMD_C_AndroidBulletMul>(), 14},
        {"CMD_S_GameStatus", Converted<CMD_S_GameStatus>(), 68},
        {"CMD_S_GameConfig", Converted<CMD_S_GameConfig>(), 894},
        {"CMD_S_FishTrace", Converted<CMD_S_FishTrace>(), CMD_S_FishTraceSize},
        {"CMD_S_CatchSweepFishResult", Converted<CMD_S_CatchSweepFishResult>(), 1214},
        {"CMD_S_SwitchScene", Converted<CMD_S_SwitchScene>(), 2408},
        {"CMD_C_CatchSweepFish", CMD_C_CatchSweepFish{}.GetBytes().size(), 1212},
        {"CMD_SC_GET", Converted<CMD_SC_GET>(), 4},
        {"CMD_SC_GAME_SCENE", Converted<CMD_SC_GAME_SCENE>(), 78},
        {"CMD_SC_MAIN_RESULT", Converted<CMD_SC_MAIN_RESULT>(), 68},
        {"CMD_SC_MARY_RESULT", Converted<CMD_SC_MARY_RESULT>(), 12},
        {"CMD_SC_BIG_OR_SMA_RESULT", Converted<CMD_SC_BIG_OR_SMA_RESULT>(), 8},
        {"CMD_CS_CHIP", CMD_CS_CHIP{}.GetBytes().size(), 4},
        {"CMD_CS_TIME_OR_GET", CMD_CS_TIME_OR_GET{}.GetBytes().size(), 4},
        {"CMD_CS_BIG_OR_SMA", CMD_CS_BIG_OR_SMA{}.GetBytes().size(), 4},
    };
    // A failed row does not stop the loop, and its record name is printed, so one run shows each
    // size that is wrong.
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.converted, c.expected) << c.record;
}

// --- fishing ---

TEST(FishRecords, UserFireAtUnalignedOffsets) {
    using namespace CMD_Fish;
    // The fields are packed without gaps: 4 + 4 + 2 + 2 + 2 + 4 + 4 + 4 + 8 = 34. The three
    // two-byte fields put the float at offset 14 and the eight-byte score at 26, where an aligned
    // layout would have inserted padding.
    CMD_S_UserFire fire;
    fire.bullet_kind = BULLET_KIND_3_ION;
    fire.bullet_id = 0x01020304;
    fire.chair_id = 3;
    fire.android_chairid = 0xFFFF;
    fire.wUnk = 0x0A0B;
    fire.angle = 1.5f;
    fire.bullet_mulriple = 0x11121314;
    fire.lock_fishid = -2;
    fire.llHaveScore = 0x0102030405060708LL;
    const Bytes b = RoundTrip(fire);
    EXPECT_LE_AT(b, 0, 4, 6);
    EXPECT_LE_AT(b, 4, 4, 0x01020304);
    EXPECT_LE_AT(b, 8, 2, 3);
    EXPECT_LE_AT(b, 10, 2, 0xFFFF);
    EXPECT_LE_AT(b, 12, 2, 0x0A0B);
    // The float is compared by its bit pattern, which also fixes its byte order on the wire.
    EXPECT_LE_AT(b, 14, 4, std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_LE_AT(b, 18, 4, 0x11121314);
    // A negative id travels as two's complement, so -2 is 0xFFFFFFFE.
    EXPECT_LE_AT(b, 22, 4, 0xFFFFFFFE);
    EXPECT_LE_AT(b, 26, 8, 0x0102030405060708ull);
}

TEST(FishRecords, CatchAndRequestsCarryTheirCodes) {
    using namespace CMD_Fish;
    CMD_S_CatchFish caught;
    caught.chair_id = 1;
    caught.fish_id = 77;
    caught.fish_kind = static_cast<BulletKind>(FISH_KIND_22); // fish kinds arrive in the bullet enumeration
    caught.bullet_ion = 1;
    caught.fish_score = -9;
    const Bytes c = RoundTrip(caught);
    EXPECT_LE_AT(c, 2, 4, 77);
    // Enumeration values count from zero while the names count from one, so FISH_KIND_22 is sent
    // as 21.
    EXPECT_LE_AT(c, 8, 4, 21);
    EXPECT_LE_AT(c, 12, 1, 1);
    // A one-byte field at 12 pushes the eight-byte score to the odd offset 13, and 13 + 8 gives
    // the record size of 21.
    EXPECT_LE_AT(c, 13, 8, 0xFFFFFFFFFFFFFFF7ull);

    // A request built without arguments must already hold its code; callers do not have to fill it
    // in.
    const Bytes fire = RoundTrip(CMD_C_UserFire{});
    EXPECT_LE_AT(fire, 12, 2, FIRE_CODE);
    const Bytes catchFish = RoundTrip(CMD_C_CatchFish{});
    EXPECT_LE_AT(catchFish, 6, 2, CATCH_FISH_CODE);
    // If both codes were equal, the two checks above could not tell whether each request carries
    // its own.
    EXPECT_NE(FIRE_CODE, CATCH_FISH_CODE);

    // The chair takes two bytes, so the four-byte values follow at 2, 6 and 10, which ends the
    // record at 14.
    const Bytes android = RoundTrip(CMD_C_AndroidBulletMul{2, 3, 4, BULLET_KIND_4_NORMAL});
    EXPECT_LE_AT(android, 2, 4, 3);
    EXPECT_LE_AT(android, 6, 4, 4);
    EXPECT_LE_AT(android, 10, 4, 3);
}

TEST(FishRecords, FishTraceFifthPointAndClampedCount) {
    using namespace CMD_Fish;
    // Five points of two floats fill bytes 0 to 39, so the fifth starts at 4 * 8 = 32. The count
    // is at 42, followed by kind, id and trace type in steps of four up to 58.
    Bytes wire(58, 0);
    PutLe(wire, 32, std::bit_cast<std::uint32_t>(100.0f), 4);
    PutLe(wire, 36, std::bit_cast<std::uint32_t>(200.0f), 4);
    PutLe(wire, 42, 3, 4);
    PutLe(wire, 46, 39, 4);
    PutLe(wire, 50, 1234, 4);
    PutLe(wire, 54, 1, 4);
    CMD_S_FishTrace trace = CMD_S_FishTrace::Read(wire);
    ASSERT_EQ(trace.init_pos.size(), 5u);
    EXPECT_EQ(trace.init_pos[4], FPoint(100.0f, 200.0f));
    EXPECT_EQ(trace.fish_kind, FISH_KIND_40);
    EXPECT_EQ(trace.fish_id, 1234);
    EXPECT_EQ(trace.trace_type, TRACE_BEZIER);
    // Points() gives the points that the count covers, while init_pos keeps all five whatever the
    // count says.
    EXPECT_EQ(trace.Points().size(), 3u);
    // Writing the record back must reproduce the input exactly, including the bytes that the test
    // left at zero.
    EXPECT_EQ(CommonFunctions::ObjectToBytes(trace), wire);

    // The count comes from the server and may be negative or huge. Using it unclamped as a length
    // would read outside the five points.
    for (const std::int32_t count : {-1, 0, 5, 6, 0x7FFFFFFF}) {
        trace.init_count = count;
        EXPECT_LE(trace.Points().size(), 5u) << count;
    }
    // The loop above checks just an upper bound; this case requires that a count that is too large
    // gives all five points, not none.
    trace.init_count = 9;
    EXPECT_EQ(trace.Points().size(), 5u);
}

TEST(FishRecords, SwitchSceneCountsAreClamped) {
    using namespace CMD_Fish;
    // Kind and count take 8 bytes, then come two arrays of 300 four-byte values: 8 + 1200 = 1208
    // and 1208 + 1200 = 2408. Setting the first and last entries shows that neither array is
    // shifted or cut short.
    Bytes wire(2408, 0);
    PutLe(wire, 0, SCENE_KIND_5, 4);
    PutLe(wire, 4, 2, 4);
    PutLe(wire, 8 + 4 * 299, 7, 4);    // last fish kind
    PutLe(wire, 1208, 555, 4);         // first fish id
    PutLe(wire, 1208 + 4 * 299, 9, 4); // last fish id
    CMD_S_SwitchScene scene = CMD_S_SwitchScene::Read(wire);
    EXPECT_EQ(scene.scene_kind, SCENE_KIND_5);
    EXPECT_EQ(scene.FishCount(), 2u);
    EXPECT_EQ(scene.fish_kind[299], 7);
    EXPECT_EQ(scene.fish_id[0], 555);
    EXPECT_EQ(scene.fish_id[299], 9);
    // Each pair is a raw count and its usable value. 300 and 301 test both sides of the upper
    // limit; a negative count becomes 0 and does not turn into a huge unsigned number.
    const std::pair<std::int32_t, std::size_t> counts[] = {
        {-5, 0}, {300, 300}, {301, 300}, {0x7FFFFFFF, 300}};
    for (const auto& [count, expected] : counts) {
        scene.fish_count = count;
        EXPECT_EQ(scene.FishCount(), expected) << count;
    }
    // A short body: counts read as zero and the arrays keep their length.
    const CMD_S_SwitchScene shortScene = CMD_S_SwitchScene::Read(Bytes(6, 0xFF));
    // Six bytes hold the kind and the low half of the count. The missing high half is zero, so the
    // count is 65535 and FishCount() brings it down to 300.
    EXPECT_EQ(shortScene.fish_count, 0x0000FFFF);
    EXPECT_EQ(shortScene.fish_kind.size(), 300u);
    EXPECT_EQ(shortScene.FishCount(), 300u);
}

TEST(FishRecords, ConfigArraysAndKindLookup) {
    using namespace CMD_Fish;
    // The multiples start at 30 and use four bytes for each kind, so index 39 is at 30 + 156 =
    // 186. The last radius, at 862 + 28 = 890, ends exactly at 894.
    Bytes wire(894, 0);
    PutLe(wire, 28, 0xBEEF, 2);
    PutLe(wire, 30, 2, 4);            // fish_multiple[0]
    PutLe(wire, 30 + 4 * 39, 300, 4); // fish_multiple[39]
    PutLe(wire, 862 + 4 * 7, 64, 4);  // net_radius[7]
    const CMD_S_GameConfig config = CMD_S_GameConfig::Read(wire);
    EXPECT_EQ(config.wUnk, 0xBEEF);
    EXPECT_EQ(config.FishMultiple(FISH_KIND_1), 2);
    EXPECT_EQ(config.FishMultiple(FISH_KIND_40), 300);
    // FISH_KIND_COUNT is one past the last kind. It and -1 give 0, so a kind taken from a message
    // can be looked up without a check by the caller.
    EXPECT_EQ(config.FishMultiple(FISH_KIND_COUNT), 0);
    EXPECT_EQ(config.FishMultiple(-1), 0);
    EXPECT_EQ(config.net_radius[7], 64);
    EXPECT_EQ(CommonFunctions::ObjectToBytes(config), wire);

    Bytes status(68, 0);
    // Index 3 of the eight-byte scores lies at 4 + 24 = 28 and ends at 36, where the exchange
    // scores begin. A wrong element count would show up in either check.
    PutLe(status, 4 + 8 * 3, 0x0102030405060708ull, 8);
    PutLe(status, 36, 0xFFFFFFFFFFFFFFFFull, 8);
    const CMD_S_GameStatus s = CMD_S_GameStatus::Read(status);
    EXPECT_EQ(s.fish_score[3], 0x0102030405060708LL);
    EXPECT_EQ(s.exchange_fish_score[0], -1);
}

TEST(FishRecords, SweepCatchWritesExactlyThreeHundredIds) {
    using namespace CMD_Fish;
    // A new request already has 300 zero ids. Its size is 2 + 4 + 2 + 4 + 4 * 300 = 1212, and it
    // must stay so however many ids the caller supplies.
    CMD_C_CatchSweepFish sweep;
    EXPECT_EQ(sweep.catch_fish_id, std::vector<std::int32_t>(300, 0));
    sweep.chair_id = 2;
    sweep.fish_id = 0x0A0B0C0D;
    sweep.wUnk = 0x0102;
    sweep.catch_fish_count = 2;
    // A short list is allowed here: the writer fills the remaining slots with zeros, where the
    // common conversion throws for a partly filled array.
    sweep.catch_fish_id = {11, 12};
    const Bytes b = sweep.GetBytes();
    ASSERT_EQ(b.size(), 1212u);
    EXPECT_LE_AT(b, 0, 2, 2);
    EXPECT_LE_AT(b, 2, 4, 0x0A0B0C0D);
    EXPECT_LE_AT(b, 6, 2, 0x0102);
    EXPECT_LE_AT(b, 8, 4, 2);
    EXPECT_LE_AT(b, 12, 4, 11);
    EXPECT_LE_AT(b, 16, 4, 12);
    EXPECT_TRUE(ZeroRange(b, 20, 1212)); // the last 298 values

    sweep.catch_fish_id.assign(305, 7); // entries past 300 are not written
    const Bytes full = sweep.GetBytes();
    ASSERT_EQ(full.size(), 1212u);
    // The last slot starts at 1208, so ids 301 to 305 would lie past the end.
    EXPECT_LE_AT(full, 1208, 4, 7);
    sweep.catch_fish_id.clear(); // an absent array is zeros
    EXPECT_TRUE(ZeroRange(sweep.GetBytes(), 12, 1212));

    // Read returns all 300 ids, so the source needs the full length for the two records to compare
    // equal. The count is still 2, which shows that it is carried as set and not taken from the
    // list length.
    sweep.catch_fish_id = std::vector<std::int32_t>(300, 0);
    sweep.catch_fish_id[299] = 42;
    EXPECT_EQ(CMD_C_CatchSweepFish::Read(sweep.GetBytes()), sweep);
}

TEST(FishRecords, SweepResultLeavesItsCountAtZero) {
    using namespace CMD_Fish;
    // With 0xFF as background, a field taken from the wire reads as -1 unless the test sets it.
    // The zero in catch_fish_count therefore cannot come from the wire.
    Bytes wire(1214, 0xFF);
    PutLe(wire, 0, 3, 2);
    // The ids start at 14, and 14 + 4 * 300 = 1214 ends the record.
    PutLe(wire, 14, 501, 4);
    const CMD_S_CatchSweepFishResult result = CMD_S_CatchSweepFishResult::Read(wire);
    EXPECT_EQ(result.chair_id, 3);
    EXPECT_EQ(result.fish_id, -1);
    EXPECT_EQ(result.fish_score, -1);
    EXPECT_EQ(result.catch_fish_count, 0);
    EXPECT_EQ(result.catch_fish_id.size(), 300u);
    EXPECT_EQ(result.catch_fish_id[0], 501);
    EXPECT_EQ(result.catch_fish_id[299], -1);
}

// --- slot ---

TEST(SlotRecords, SceneAndResultsAtTheirOffsets) {
    using namespace CMD_Shuihuzhuan;
    // Ten bets of four bytes fill 0 to 39, so the last bet is at 36. The single bytes and byte
    // arrays after them run up to 64, where the score falls on a multiple of four without padding.
    CMD_SC_GAME_SCENE scene;
    scene.dwBetList = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    scene.byGameState = D_GAME_STATE_CHIP;
    scene.byLine = 9;
    scene.byBetIndex = 3;
    // Rising values make a shift of one byte inside an image array visible, which equal values
    // would hide.
    scene.byImg = Seq(15, 0);
    scene.byMaryCount = 2;
    scene.byPrizeImg = {1, 2, 3, 4};
    scene.byStopIndex = 23;
    scene.iWinScore = 0x01020304;
    scene.byHisBigSma = Seq(10, 0x20);
    const Bytes s = RoundTrip(scene);
    EXPECT_LE_AT(s, 36, 4, 1000);
    EXPECT_LE_AT(s, 40, 1, 1);
    EXPECT_LE_AT(s, 41, 1, 9);
    EXPECT_LE_AT(s, 42, 1, 3);
    EXPECT_TRUE(RunAt(s, 43, Seq(15, 0)));
    EXPECT_LE_AT(s, 58, 1, 2);
    EXPECT_TRUE(RunAt(s, 59, {1, 2, 3, 4}));
    EXPECT_LE_AT(s, 63, 1, 23);
    EXPECT_LE_AT(s, 64, 4, 0x01020304);
    EXPECT_TRUE(RunAt(s, 68, Seq(10, 0x20)));

    // 15 images and 45 line bytes end at 60. The count and the three bytes of bHelp1 bring the
    // score to offset 64.
    CMD_SC_MAIN_RESULT main;
    main.byImg = Seq(15, 1);
    main.byLineType = Seq(45, 0x40);
    main.byMaryCount = 3;
    main.bHelp1 = {7, 8, 9};
    main.iWinScore = 450;
    const Bytes m = RoundTrip(main);
    EXPECT_TRUE(RunAt(m, 15, Seq(45, 0x40)));
    EXPECT_LE_AT(m, 60, 1, 3);
    EXPECT_TRUE(RunAt(m, 61, {7, 8, 9}));
    EXPECT_LE_AT(m, 64, 4, 450);

    // The two zero bytes after the stop index put the score at 8; -20 is stored as 0xFFFFFFEC.
    const Bytes mary = RoundTrip(CMD_SC_MARY_RESULT{{5, 6, 7, 8}, 1, 13, {0, 0}, -20});
    EXPECT_LE_AT(mary, 4, 1, 1);
    EXPECT_LE_AT(mary, 5, 1, 13);
    EXPECT_LE_AT(mary, 8, 4, 0xFFFFFFEC);
    const Bytes dice = RoundTrip(CMD_SC_BIG_OR_SMA_RESULT{6, 5, {0, 0}, 80});
    // Five bytes are enough to place each field: 80 is the low byte of the score at offset 4.
    EXPECT_TRUE(RunAt(dice, 0, {6, 5, 0, 0, 80}));
}

TEST(SlotRecords, ShortResultReadsAsZeros) {
    using namespace CMD_Shuihuzhuan;
    // The 20 bytes fill the 15 images and the first five line bytes. The last byte, 20, lands in
    // byLineType[4], and everything after it reads as zero.
    const CMD_SC_MAIN_RESULT result = CMD_SC_MAIN_RESULT::Read(Seq(20, 1));
    EXPECT_EQ(result.byImg, Seq(15, 1));
    EXPECT_EQ(result.byLineType[4], 20);
    EXPECT_EQ(result.byLineType[5], 0);
    EXPECT_EQ(result.iWinScore, 0);
}

TEST(SlotRecords, WritersTakeTheirValues) {
    using namespace CMD_Shuihuzhuan;
    // The constructor arguments fill the first two bytes, and bHelp1 stays zero until a caller
    // sets it.
    EXPECT_EQ(CMD_CS_CHIP(9, 3).GetBytes(), (Bytes{9, 3, 0, 0}));
    EXPECT_EQ(CMD_CS_TIME_OR_GET(1).GetBytes(), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(CMD_CS_BIG_OR_SMA(D_TIME_BIG).GetBytes(), (Bytes{3, 0, 0, 0}));
    CMD_CS_CHIP chip(5, 1);
    chip.bHelp1 = {0xAA, 0xBB}; // written as it is
    // The writer does not clear bHelp1, so whatever a caller leaves there goes out with the
    // request.
    EXPECT_EQ(chip.GetBytes(), (Bytes{5, 1, 0xAA, 0xBB}));
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_CS_CHIP>(chip.GetBytes()), chip);
    // The full name is needed: after the using directive, the short name could mean either the
    // namespace or the class inside it.
    const hall::CMD_Shuihuzhuan::CMD_Shuihuzhuan commands;
    EXPECT_EQ(commands.SUB_SC_GET, 4);
    EXPECT_EQ(commands.SUB_CS_BIG_OR_SMA, 3);
}

TEST(SlotTables, PayLinesAndRing) {
    using namespace CMD_Shuihuzhuan;
    // Line 3 visits, column by column, the top, middle, bottom, middle and top cells.
    const auto& line = C_IMG_LIST[3];
    // A cell index is row * D_COL_COUNT + column, so division gives the row and the remainder the
    // column. With five columns, the bottom cell in column 2 is 2 * 5 + 2 = 12.
    const int rows[] = {0, 1, 2, 1, 0};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(line[column] / D_COL_COUNT, rows[column]) << column;
        EXPECT_EQ(line[column] % D_COL_COUNT, column) << column;
    }
    // Every line takes one cell per column.
    for (const auto& payLine : C_IMG_LIST)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(payLine[column] % D_COL_COUNT, column);
    // The exit image takes the number just after the ordinary images, so it cannot clash with any
    // of them.
    EXPECT_EQ(D_IMG_EXIT, D_IMG_COUNT);
    EXPECT_EQ(ImgText(D_IMG_EXIT), "退出");
    EXPECT_EQ(ImgText(0), "水浒传");
    // An image number outside the table gives empty text, so a value from the server can be shown
    // without a range check.
    EXPECT_EQ(ImgText(10), "");
    EXPECT_EQ(ImgText(-1), "");
    EXPECT_EQ(MaryImg(0), 9);
    EXPECT_EQ(MaryImg(23), 2);
    // The ring has stops 0 to 23. Any later stop gives the exit image, tested up to 255, the
    // largest stop a one-byte field can hold.
    EXPECT_EQ(MaryImg(24), D_IMG_EXIT);
    EXPECT_EQ(MaryImg(255), D_IMG_EXIT);
    // Index 3 is the same number that D_TIME_BIG is written as above.
    EXPECT_EQ(C_BIG_OR_SMA_TEXT[3], "大");
}

} // namespace
} // namespace hall
