// Frame channel records: filled records convert to the bytes of their tables, and back.

#include "ByteChecks.h"
#include "protocol/CommonFunctions.h"
#include "protocol/NetWorkTypes_cl.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

using namespace NetWorkTypes_cl;
using test::RecordRoundTrip;
using test::RunAt;
using test::Seq;
using test::ZeroRange;

// Each field has its own value, so a field written at the wrong place is noticed. ExpectUserAt
// repeats these values as literals, so a change here needs the same change there. Most numbers
// repeat one byte and say nothing about byte order; the header test covers that with values such
// as 0x0102.
CSharpUserData_st FilledUser() {
    CSharpUserData_st u;
    u.wFaceID = 0x0101;
    u.dwCustomFaceVer = 0x02020202;
    u.dwUserID = 0x03030303;
    u.dwGroupID = 0x04040404;
    u.dwGameID = 0x05050505;
    u.dwUserRight = 0x06060606;
    u.lLoveliness = 0x07070707;
    u.dwMasterRight = 0x08080808;
    // The runs have different starts, 0x10, 0x40, 0x70 and 0xA0, so two exchanged text arrays do
    // not match.
    u.szAccounts = Seq(32, 0x10);
    u.szAccountsSize = 0x0909;
    u.szName = Seq(32, 0x40);
    u.szNameSize = 0x0A0A;
    u.szGroupName = Seq(32, 0x70);
    u.szGroupNameSize = 0x0B0B;
    u.szUnderWrite = Seq(62, 0xA0);
    u.szUnderWriteSize = 0x0C0C;
    u.cbGender = 0x0D;
    u.cbMemberOrder = 0x0E;
    u.dwMemberOverDate = 0x0F0F0F0F;
    u.cbMasterOrder = 0x11;
    u.lInsureScore = 0x12121212;
    u.lGameGold = 0x13131313;
    u.lPrizes = 0x14141414;
    u.lScore = 0x15151515;
    u.lWinCount = 0x16161616;
    u.lLostCount = 0x17171717;
    u.lDrawCount = 0x18181818;
    u.lFleeCount = 0x19191919;
    u.lExperience = 0x1A1A1A1A;
    u.wTableID = 0x1B1B;
    u.wChairID = 0x1C1C;
    u.cbUserStatus = 0x1D;
    u.cbWinCount = 0x1E;
    u.cbRelifeCount = 0x1F;
    u.cbCompanion = 0x20;
    // The array is filled completely, since a list that is neither empty nor long enough makes the
    // conversion fail.
    u.dwPropResidualTime = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A};
    return u;
}

// The base offset lets the same table check user data that stands alone or is nested in a larger
// record.
void ExpectUserAt(const Bytes& b, std::size_t base) {
    EXPECT_LE_AT(b, base + 0, 2, 0x0101);
    // The face id takes two bytes, and the next field needs a multiple of four, so two zero bytes
    // lie between them.
    EXPECT_TRUE(ZeroRange(b, base + 2, base + 4));
    EXPECT_LE_AT(b, base + 4, 4, 0x02020202);
    EXPECT_LE_AT(b, base + 8, 4, 0x03030303);
    EXPECT_LE_AT(b, base + 12, 4, 0x04040404);
    EXPECT_LE_AT(b, base + 16, 4, 0x05050505);
    EXPECT_LE_AT(b, base + 20, 4, 0x06060606);
    EXPECT_LE_AT(b, base + 24, 4, 0x07070707);
    EXPECT_LE_AT(b, base + 28, 4, 0x08080808);
    EXPECT_TRUE(RunAt(b, base + 32, Seq(32, 0x10)));
    // Each size follows its array directly: 32 + 32 = 64, and the next array starts at 66 without
    // a gap because bytes need no alignment.
    EXPECT_LE_AT(b, base + 64, 2, 0x0909);
    EXPECT_TRUE(RunAt(b, base + 66, Seq(32, 0x40)));
    EXPECT_LE_AT(b, base + 98, 2, 0x0A0A);
    EXPECT_TRUE(RunAt(b, base + 100, Seq(32, 0x70)));
    EXPECT_LE_AT(b, base + 132, 2, 0x0B0B);
    EXPECT_TRUE(RunAt(b, base + 134, Seq(62, 0xA0)));
    EXPECT_LE_AT(b, base + 196, 2, 0x0C0C);
    EXPECT_LE_AT(b, base + 198, 1, 0x0D);
    EXPECT_LE_AT(b, base + 199, 1, 0x0E);
    EXPECT_LE_AT(b, base + 200, 4, 0x0F0F0F0F);
    EXPECT_LE_AT(b, base + 204, 1, 0x11);
    // One byte at 204 is followed by a four-byte field, which moves to 208; the three bytes
    // skipped must be zero and not leftover memory.
    EXPECT_TRUE(ZeroRange(b, base + 205, base + 208));
    EXPECT_LE_AT(b, base + 208, 4, 0x12121212);
    EXPECT_LE_AT(b, base + 212, 4, 0x13131313);
    EXPECT_LE_AT(b, base + 216, 4, 0x14141414);
    EXPECT_LE_AT(b, base + 220, 4, 0x15151515);
    EXPECT_LE_AT(b, base + 224, 4, 0x16161616);
    EXPECT_LE_AT(b, base + 228, 4, 0x17171717);
    EXPECT_LE_AT(b, base + 232, 4, 0x18181818);
    EXPECT_LE_AT(b, base + 236, 4, 0x19191919);
    EXPECT_LE_AT(b, base + 240, 4, 0x1A1A1A1A);
    EXPECT_LE_AT(b, base + 244, 2, 0x1B1B);
    EXPECT_LE_AT(b, base + 246, 2, 0x1C1C);
    EXPECT_LE_AT(b, base + 248, 1, 0x1D);
    EXPECT_LE_AT(b, base + 249, 1, 0x1E);
    EXPECT_LE_AT(b, base + 250, 1, 0x1F);
    EXPECT_LE_AT(b, base + 251, 1, 0x20);
    // Ten four-byte values start at 252, so the user data ends at 252 + 40 = 292. Records that
    // nest it place their own fields from there.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_LE_AT(b, base + 252 + 4 * i, 4, 0x21 + i);
    }
}

TEST(FrameChannelLayout, HeadersAndDllMessage) {
    // Both bytes of each number differ, so these checks prove the low byte comes first.
    const Bytes h = RecordRoundTrip(NetWorkBytesHeader_st{0x0102, 0x0304, 0x0506});
    EXPECT_LE_AT(h, 0, 2, 0x0102);
    EXPECT_LE_AT(h, 2, 2, 0x0304);
    EXPECT_LE_AT(h, 4, 2, 0x0506);
    const Bytes f = RecordRoundTrip(frameMessageTypeId{0x0A0B, 0x0C0D, 0x0E0F});
    EXPECT_LE_AT(f, 0, 2, 0x0A0B);
    EXPECT_LE_AT(f, 2, 2, 0x0C0D);
    EXPECT_LE_AT(f, 4, 2, 0x0E0F);
    // The size field follows the full 2048-byte buffer, however much of the buffer a message uses.
    const Bytes d = RecordRoundTrip(NetWorkDllMessage_st{Seq(2048, 3), 0x01020304});
    EXPECT_TRUE(RunAt(d, 0, Seq(2048, 3)));
    EXPECT_LE_AT(d, 2048, 4, 0x01020304);
}

TEST(FrameChannelLayout, UserDataAlignedTable) {
    ExpectUserAt(RecordRoundTrip(FilledUser()), 0);
}

TEST(FrameChannelLayout, UserEnterFamilyNestsUserData) {
    CSharpUserStatus_st status;
    status.userData = FilledUser();
    status.wChairID = 0x3132;
    status.bLookonUser = 1;
    const Bytes b = RecordRoundTrip(status);
    // The fields end at 292 + 2 + 1 = 295. The nested user data has four-byte fields, so the size
    // is rounded up to 296 and the last byte is zero.
    ASSERT_EQ(b.size(), 296u);
    ExpectUserAt(b, 0);
    EXPECT_LE_AT(b, 292, 2, 0x3132);
    EXPECT_LE_AT(b, 294, 1, 1);
    EXPECT_LE_AT(b, 295, 1, 0);
}

TEST(FrameChannelLayout, ChatSystemBugleLookon) {
    const Bytes chat = RecordRoundTrip(CSharpUserChatMessage_st{FilledUser(), Seq(1024, 5), 0x00FF8040});
    ExpectUserAt(chat, 0);
    EXPECT_TRUE(RunAt(chat, 292, Seq(1024, 5)));
    // 292 + 1024 = 1316 is already a multiple of four, so the colour value follows the text
    // without padding.
    EXPECT_LE_AT(chat, 1316, 4, 0x00FF8040);

    const Bytes sys = RecordRoundTrip(CSharpSystemMessage_st{0x0102, Seq(1024, 1), 0x0304});
    EXPECT_LE_AT(sys, 0, 2, 0x0102);
    EXPECT_TRUE(RunAt(sys, 2, Seq(1024, 1)));
    EXPECT_LE_AT(sys, 1026, 2, 0x0304);

    // The two texts start with 2 and 3, so a mix-up between them is caught.
    const Bytes bugle = RecordRoundTrip(CSharpBugleMessage_st{1, Seq(1024, 2), Seq(1024, 3), 0x0506});
    ASSERT_EQ(bugle.size(), 2052u);
    EXPECT_LE_AT(bugle, 0, 1, 1);
    EXPECT_TRUE(RunAt(bugle, 1, Seq(1024, 2)));
    EXPECT_TRUE(RunAt(bugle, 1025, Seq(1024, 3)));
    // 1 + 1024 + 1024 = 2049 is odd, so one zero byte comes before the two-byte size at 2050. The
    // record ends at 2052.
    EXPECT_LE_AT(bugle, 2049, 1, 0);
    EXPECT_LE_AT(bugle, 2050, 2, 0x0506);

    const Bytes lookon = RecordRoundTrip(CSharpLookonChanged_st{1, Seq(1024, 4), 0x0708});
    EXPECT_LE_AT(lookon, 0, 1, 1);
    EXPECT_TRUE(RunAt(lookon, 1, Seq(1024, 4)));
    // The same rule with a single text: 1 + 1024 = 1025 is odd, so the size moves to 1026.
    EXPECT_LE_AT(lookon, 1025, 1, 0);
    EXPECT_LE_AT(lookon, 1026, 2, 0x0708);
}

TEST(FrameChannelLayout, PresendSceneSound) {
    const Bytes p = RecordRoundTrip(CSharpPresend_st{0x01020304, Seq(1024, 6)});
    EXPECT_LE_AT(p, 0, 4, 0x01020304);
    EXPECT_TRUE(RunAt(p, 4, Seq(1024, 6)));
    // Two leading bytes make the text start at 2 and end at 1026, an even offset, so unlike the
    // lookon record this one has no gap before its size.
    const Bytes s = RecordRoundTrip(CSharpSceneMessage_st{0x64, 1, Seq(1024, 7), 0x0809});
    EXPECT_LE_AT(s, 0, 1, 0x64);
    EXPECT_LE_AT(s, 1, 1, 1);
    EXPECT_TRUE(RunAt(s, 2, Seq(1024, 7)));
    EXPECT_LE_AT(s, 1026, 2, 0x0809);
    const Bytes snd = RecordRoundTrip(CSharpSoundMessage_st{1, 0});
    // With nothing but one-byte fields there is no padding, and the whole record can be compared
    // at once.
    EXPECT_EQ(snd, (Bytes{1, 0}));
}

} // namespace
} // namespace hall
