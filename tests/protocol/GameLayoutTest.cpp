// Room-server and game-frame records: filled records convert to the bytes of their tables, and back.

#include "ByteChecks.h"
#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

using namespace CMD_Game;
using test::RecordRoundTrip;
using test::RunAt;
using test::Seq;
using test::ZeroRange;

// Checks the byte layout of room and frame records: each is filled with known values, converted
// through RecordRoundTrip and read back at fixed offsets. Values such as 0x01020304 differ in
// every byte, so a swapped or shifted field shows up. Two records, user status and server info,
// also contain gap bytes that must be zero. The tests share no state and can run in any order.
TEST(GameLayout, NewHandBoolTakesFourBytes) {
    const Bytes b = RecordRoundTrip(CMD_3D_SC_UserNewHand{E_NEW_HAND_LOBBY, true});
    EXPECT_LE_AT(b, 0, 4, 103);
    EXPECT_LE_AT(b, 4, 4, 1);
    Bytes wire = b;
    wire[6] = 0x80; // any non-zero value reads as true
    // With byte 4 cleared, only byte 6 is non-zero, so a reader that looked at the first byte
    // alone would answer false.
    wire[4] = 0;
    EXPECT_TRUE(CommonFunctions::BytesToObject<CMD_3D_SC_UserNewHand>(wire).bFinish);
    EXPECT_LE_AT(RecordRoundTrip(CMD_3D_CS_UserNewHand_Finish{0x01020304}), 0, 4, 0x01020304);
}

TEST(GameLayout, LogonAnswers) {
    const Bytes s = RecordRoundTrip(CMD_GR_LogonSuccess{0x01020304, 0x05060708});
    EXPECT_LE_AT(s, 0, 4, 0x01020304);
    EXPECT_LE_AT(s, 4, 4, 0x05060708);
    const Bytes e = RecordRoundTrip(CMD_GR_LogonError{0x0A0B0C0D, Seq(128, 1)});
    EXPECT_LE_AT(e, 0, 4, 0x0A0B0C0D);
    EXPECT_TRUE(RunAt(e, 4, Seq(128, 1)));
}

TEST(GameLayout, UserStatusIsAlignedWithZeroTail) {
    const Bytes b = RecordRoundTrip(CMD_GR_UserStatus{0x01020304, 0x0506, 0x0708, US_PLAY});
    // The fields end at byte 9; three zero bytes bring the size to 12, a multiple of the four-byte
    // first field.
    ASSERT_EQ(b.size(), 12u);
    EXPECT_LE_AT(b, 0, 4, 0x01020304);
    EXPECT_LE_AT(b, 4, 2, 0x0506);
    EXPECT_LE_AT(b, 6, 2, 0x0708);
    EXPECT_LE_AT(b, 8, 1, 5);
    EXPECT_TRUE(ZeroRange(b, 9, 12));
}

TEST(GameLayout, SitFailedAndMessage) {
    // No padding follows the single leading byte: the text starts at the odd offset 1.
    const Bytes sf = RecordRoundTrip(CMD_GR_SitFailed{1, Seq(256, 7)});
    EXPECT_LE_AT(sf, 0, 1, 1);
    EXPECT_TRUE(RunAt(sf, 1, Seq(256, 7)));
    const Bytes m = RecordRoundTrip(CMD_GR_Message{SMT_EJECT | SMT_GLOBAL, 0x0304, Seq(1024, 9)});
    EXPECT_LE_AT(m, 0, 2, 6);
    EXPECT_LE_AT(m, 2, 2, 0x0304);
    EXPECT_TRUE(RunAt(m, 4, Seq(1024, 9)));
}

TEST(GameLayout, ServerInfoIsAlignedWithZeroGaps) {
    const CMD_GR_ServerInfo info{0x0101, 0x0202,     0x0303,     0x04040404, 0x0505,     0x06,
                                 0x0707, 0x08080808, 0x09090909, 0x0A0A0A0A, 0x0B0B0B0B, 0x0C0C0C0C};
    const Bytes b = RecordRoundTrip(info);
    EXPECT_LE_AT(b, 0, 2, 0x0101);
    EXPECT_LE_AT(b, 2, 2, 0x0202);
    EXPECT_LE_AT(b, 4, 2, 0x0303);
    // Three two-byte fields end at 6, but the next four-byte field starts at 8, a multiple of its
    // own size. The same rule leaves byte 15 and bytes 18 to 19 unused.
    EXPECT_TRUE(ZeroRange(b, 6, 8));
    EXPECT_LE_AT(b, 8, 4, 0x04040404);
    EXPECT_LE_AT(b, 12, 2, 0x0505);
    EXPECT_LE_AT(b, 14, 1, 0x06);
    EXPECT_TRUE(ZeroRange(b, 15, 16));
    EXPECT_LE_AT(b, 16, 2, 0x0707);
    EXPECT_TRUE(ZeroRange(b, 18, 20));
    EXPECT_LE_AT(b, 20, 4, 0x08080808);
    EXPECT_LE_AT(b, 24, 4, 0x09090909);
    EXPECT_LE_AT(b, 28, 4, 0x0A0A0A0A);
    EXPECT_LE_AT(b, 32, 4, 0x0B0B0B0B);
    EXPECT_LE_AT(b, 36, 4, 0x0C0C0C0C);
}

TEST(GameLayout, FrameOptionAndInfo) {
    const Bytes o = RecordRoundTrip(CMD_GF_Option{0x64, 1});
    EXPECT_LE_AT(o, 0, 1, 0x64);
    EXPECT_LE_AT(o, 1, 1, 1);
    // The braces make one byte holding zero, not an empty array.
    EXPECT_EQ(CommonFunctions::ObjectToBytes(CMD_GF_Info{0}), Bytes{0});
}

} // namespace
} // namespace hall
