// Gateway and login-server records: filled records convert to the bytes of their tables, and back.

#include "ByteChecks.h"
#include "protocol/CMD_Gateway.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/CommonFunctions.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

using namespace CMD_Plaza;
using test::RecordRoundTrip;
using test::RunAt;
using test::Seq;

// Checks the byte layout of gateway and login-server records by filling them, converting them
// through RecordRoundTrip and comparing bytes at fixed offsets. Numbers are stored lowest byte
// first, and the fields follow each other without gaps, even where a four-byte number then starts
// at an odd offset. Neighbouring arrays are filled from different start values, so one cannot pass
// for the other. The game room test goes the opposite way and starts from bytes written by hand.
// No state is shared between the tests.
TEST(PlazaLayout, GatewayLoginServerInfo) {
    CMD_Gateway::CMD_SC_LoginServerInfo info{0x0A000102, 0x2345, 0x6789};
    const Bytes b = RecordRoundTrip(info);
    EXPECT_LE_AT(b, 0, 4, 0x0A000102);
    EXPECT_LE_AT(b, 4, 2, 0x2345);
    EXPECT_LE_AT(b, 6, 2, 0x6789);
}

TEST(PlazaLayout, VersionAndCode) {
    const Bytes v = RecordRoundTrip(CMD_3D_CS_Version{0x11, 0x22, 0x3344, 0x5566});
    EXPECT_LE_AT(v, 0, 1, 0x11);
    EXPECT_LE_AT(v, 1, 1, 0x22);
    EXPECT_LE_AT(v, 2, 2, 0x3344);
    EXPECT_LE_AT(v, 4, 2, 0x5566);
    const Bytes sv = RecordRoundTrip(CMD_3D_SC_Version{1, 2, 0x0304});
    EXPECT_LE_AT(sv, 0, 1, 1);
    EXPECT_LE_AT(sv, 1, 1, 2);
    EXPECT_LE_AT(sv, 2, 2, 0x0304);
    const Bytes code = RecordRoundTrip(CMD_3D_CS_Code{Seq(11, 1)});
    EXPECT_TRUE(RunAt(code, 0, Seq(11, 1)));
    EXPECT_LE_AT(RecordRoundTrip(CMD_3D_SC_Code{0x01020304}), 0, 4, 0x01020304);
}

// Each offset is the sum of the sizes before it: 1 + 1 + 4 = 6 for the first array, 6 + 11 = 17
// for the second and 17 + 33 = 50 for the third. Changing one array length moves everything behind
// it.
TEST(PlazaLayout, Register) {
    const CMD_3D_CS_Register r{7, 8, 0x0A0B0C0D, Seq(11, 0x10), Seq(33, 0x40), Seq(50, 0x80)};
    const Bytes b = RecordRoundTrip(r);
    EXPECT_LE_AT(b, 0, 1, 7);
    EXPECT_LE_AT(b, 1, 1, 8);
    EXPECT_LE_AT(b, 2, 4, 0x0A0B0C0D);
    EXPECT_TRUE(RunAt(b, 6, Seq(11, 0x10)));
    EXPECT_TRUE(RunAt(b, 17, Seq(33, 0x40)));
    EXPECT_TRUE(RunAt(b, 50, Seq(50, 0x80)));
}

// A new login record already has its arrays at full length, so fields nobody fills still take
// their place. The total is 2 + 64 + 66 + 100 = 232 bytes.
TEST(PlazaLayout, LoginPlacesItsTextArrays) {
    CMD_3D_CS_Login login;
    EXPECT_EQ(login.szAccount.size(), 64u);
    EXPECT_EQ(login.szPassword.size(), 66u);
    EXPECT_EQ(login.szMachineNo.size(), 100u);
    login.byPlatform_Id = 3;
    login.byChannel_Id = 4;
    // Text takes two bytes per character here and is filled up to the given size: "demo" uses 8 of
    // the 64 bytes. The size passed must match the array, or the fields behind it would shift.
    login.szAccount = CommonFunctions::StringToBytes("demo", 64);
    login.szPassword = CommonFunctions::StringToBytes("pw", 66);
    login.szMachineNo = CommonFunctions::StringToBytes("m1", 100);
    const Bytes b = RecordRoundTrip(login);
    ASSERT_EQ(b.size(), 232u);
    EXPECT_LE_AT(b, 0, 1, 3);
    EXPECT_LE_AT(b, 1, 1, 4);
    EXPECT_TRUE(RunAt(b, 2, {'d', 0, 'e', 0, 'm', 0, 'o', 0, 0}));
    EXPECT_TRUE(RunAt(b, 66, {'p', 0, 'w', 0, 0}));
    EXPECT_TRUE(RunAt(b, 132, {'m', 0, '1', 0, 0}));
    // Reading back stops at the padding, so the 66 bytes give "pw" and not a text with trailing
    // zeros.
    EXPECT_EQ(CommonFunctions::BytesToString(CommonFunctions::BytesToObject<CMD_3D_CS_Login>(b).szPassword),
              "pw");
}

TEST(PlazaLayout, SystemInfoAndLoginSuccess) {
    const Bytes s = RecordRoundTrip(CMD_3D_SC_System_Info{0x0102, 0x0304, 0x0506});
    EXPECT_LE_AT(s, 0, 2, 0x0102);
    EXPECT_LE_AT(s, 2, 2, 0x0304);
    EXPECT_LE_AT(s, 4, 2, 0x0506);
    const Bytes l = RecordRoundTrip(CMD_3D_SC_LoginSuccess{0x11223344, 1, 1, 0x0506, 0x0708, 0x090A, 0x0B0C});
    EXPECT_LE_AT(l, 0, 4, 0x11223344);
    EXPECT_LE_AT(l, 4, 1, 1);
    EXPECT_LE_AT(l, 5, 1, 1);
    EXPECT_LE_AT(l, 6, 2, 0x0506);
    EXPECT_LE_AT(l, 8, 2, 0x0708);
    EXPECT_LE_AT(l, 10, 2, 0x090A);
    EXPECT_LE_AT(l, 12, 2, 0x0B0C);
}

TEST(PlazaLayout, GameRoomReadFromItsOffsets) {
    // 21 bytes of numbers followed by 32 bytes for the name.
    Bytes wire(53, 0);
    wire[0] = 9;
    // Lowest byte first: 0x34 then 0x12 reads as 0x1234.
    wire[1] = 0x34, wire[2] = 0x12;
    wire[3] = 0x78, wire[4] = 0x56;
    wire[5] = 0x04, wire[6] = 0x03, wire[7] = 0x02, wire[8] = 0x01;
    // 0x1F90 is 8080, the port expected below, and 0x2710 on the next line is 10000.
    wire[9] = 0x90, wire[10] = 0x1F;
    wire[11] = 0x10, wire[12] = 0x27;
    wire[15] = 0x05;
    wire[19] = 0x07;
    const std::string name = "Sala \xC3\xA9"; // UTF-8 with a two-byte character
    // The name takes 7 bytes, two of them for its last character, and the rest of its field stays
    // zero. Unlike the login texts, this one is UTF-8 and not two bytes per character.
    std::copy(name.begin(), name.end(), wire.begin() + 21);
    const auto room = CommonFunctions::BytesToObject<CMD_3D_SC_GameRoom>(wire);
    EXPECT_EQ(room.byFloorID, 9);
    EXPECT_EQ(room.wGameID, 0x1234);
    EXPECT_EQ(room.wRoomID, 0x5678);
    EXPECT_EQ(room.dwServerAddr, 0x01020304u);
    EXPECT_EQ(room.wServerPort, 8080);
    EXPECT_EQ(room.iLessGold, 10000);
    EXPECT_EQ(room.dwOnLineCount, 5u);
    EXPECT_EQ(room.wServerName, 7);
    EXPECT_EQ(room.sServerName, name);
    // Writing the record again must fill the rest of the name with zeros to give the same 53
    // bytes.
    EXPECT_EQ(CommonFunctions::ObjectToBytes(room), wire);
}

// Each nested time is eight two-byte numbers, 16 bytes in all. The first starts at 20 and ends
// with the 8 at offset 34, the second runs from 36 to 51, and the last byte of the record follows
// at 52.
TEST(PlazaLayout, UserPropNestsTwoTimes) {
    DB_3D_SC_User_Prop prop{
        1, 2, 3, 4, 5, 6, 7, 8, {2024, 2, 3, 4, 5, 6, 7, 8}, {2025, 9, 10, 11, 12, 13, 14, 15}, 1};
    const Bytes b = RecordRoundTrip(prop);
    EXPECT_LE_AT(b, 0, 4, 1);
    EXPECT_LE_AT(b, 4, 4, 2);
    EXPECT_LE_AT(b, 8, 1, 3);
    EXPECT_LE_AT(b, 9, 1, 4);
    EXPECT_LE_AT(b, 10, 1, 5);
    EXPECT_LE_AT(b, 11, 1, 6);
    EXPECT_LE_AT(b, 12, 4, 7);
    EXPECT_LE_AT(b, 16, 4, 8);
    EXPECT_LE_AT(b, 20, 2, 2024);
    EXPECT_LE_AT(b, 34, 2, 8);
    EXPECT_LE_AT(b, 36, 2, 2025);
    EXPECT_LE_AT(b, 38, 2, 9);
    EXPECT_LE_AT(b, 50, 2, 15);
    EXPECT_LE_AT(b, 52, 1, 1);
}

TEST(PlazaLayout, PersonalAndGoldRecords) {
    const Bytes cp = RecordRoundTrip(CMD_3D_CS_ChangePassword{Seq(33, 1), Seq(33, 100)});
    EXPECT_TRUE(RunAt(cp, 0, Seq(33, 1)));
    EXPECT_TRUE(RunAt(cp, 33, Seq(33, 100)));
    const Bytes cn = RecordRoundTrip(CMD_3D_CS_ChangeNickName{Seq(32, 1), 2});
    EXPECT_TRUE(RunAt(cn, 0, Seq(32, 1)));
    EXPECT_LE_AT(cn, 32, 1, 2);
    // The number follows an array of 11 bytes directly, so it starts at the odd offset 11 without
    // padding.
    const Bytes ca = RecordRoundTrip(CMD_3D_CS_ChangeAccount{Seq(11, 1), 0x01020304});
    EXPECT_TRUE(RunAt(ca, 0, Seq(11, 1)));
    EXPECT_LE_AT(ca, 11, 4, 0x01020304);
    EXPECT_LE_AT(RecordRoundTrip(CMD_3D_CS_GoldToPrize{0x0A0B0C0D}), 0, 4, 0x0A0B0C0D);
    const Bytes pg = RecordRoundTrip(CMD_3D_CS_PresentGold{0x01020304, Seq(32, 10), Seq(33, 50)});
    EXPECT_LE_AT(pg, 0, 4, 0x01020304);
    EXPECT_TRUE(RunAt(pg, 4, Seq(32, 10)));
    EXPECT_TRUE(RunAt(pg, 36, Seq(33, 50)));
}

TEST(PlazaLayout, ShopRecords) {
    const Bytes sg = RecordRoundTrip(CMD_3D_SC_SelectGoods{0x01020304, 0x05060708, 9, 0x0A0B0C0D});
    EXPECT_LE_AT(sg, 0, 4, 0x01020304);
    EXPECT_LE_AT(sg, 4, 4, 0x05060708);
    EXPECT_LE_AT(sg, 8, 1, 9);
    EXPECT_LE_AT(sg, 9, 4, 0x0A0B0C0D);
    // The arrays follow two four-byte numbers, which gives the offsets 8, 8 + 33 = 41, 41 + 32 =
    // 73, 73 + 11 = 84 and 84 + 100 = 184.
    const CMD_3D_CS_ExchangeGoods_Normal n{1,          2, Seq(33, 1), Seq(32, 40), Seq(11, 80), Seq(100, 100),
                                           Seq(6, 210)};
    const Bytes nb = RecordRoundTrip(n);
    EXPECT_LE_AT(nb, 0, 4, 1);
    EXPECT_LE_AT(nb, 4, 4, 2);
    EXPECT_TRUE(RunAt(nb, 8, Seq(33, 1)));
    EXPECT_TRUE(RunAt(nb, 41, Seq(32, 40)));
    EXPECT_TRUE(RunAt(nb, 73, Seq(11, 80)));
    EXPECT_TRUE(RunAt(nb, 84, Seq(100, 100)));
    EXPECT_TRUE(RunAt(nb, 184, Seq(6, 210)));
    // Starts like the normal exchange, with two numbers and 33 bytes, but at offset 41 it has an
    // 11-byte array where the other has 32 bytes, so the two layouts are not interchangeable.
    const Bytes rc = RecordRoundTrip(CMD_3D_CS_ExchangeGoods_RechargeCard{3, 4, Seq(33, 1), Seq(11, 60)});
    EXPECT_LE_AT(rc, 0, 4, 3);
    EXPECT_LE_AT(rc, 4, 4, 4);
    EXPECT_TRUE(RunAt(rc, 8, Seq(33, 1)));
    EXPECT_TRUE(RunAt(rc, 41, Seq(11, 60)));
}

} // namespace
} // namespace hall
