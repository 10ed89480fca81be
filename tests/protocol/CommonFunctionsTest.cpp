// Record conversions with slices and short input, text fields, addresses, length-prefixed text and
// JSON values.

#include "protocol/CommonFunctions.h"

#include "ByteChecks.h"
#include "gamenet/BufferErrors.h"
#include "protocol/CMD_Game.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/PacketHeadLayout.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

// The twelve byte values all differ, so a swapped field or a wrong byte order shows in the
// comparison. Written low byte first, they are 1, 2, 4, 3, 8, 7, 6, 5, 0x0A, 9, 0x0C, 0x0B.
CMD_Head FilledHead() {
    CMD_Head head;
    head.CmdInfo = {1, 2, 0x0304, 0x05060708};
    head.CommandInfo = {0x090A, 0x0B0C};
    return head;
}

TEST(CommonFunctions, HeadConvertsWholeOrWithoutItsInfoSlice) {
    // A start of -1 asks for the whole record, with nothing cut out.
    const Bytes whole = CommonFunctions::ObjectToBytes(FilledHead(), -1, 0);
    Bytes expected(12);
    FilledHead().Write(expected); // the packet codec's own writer
    EXPECT_EQ(whole, expected);
    // The two numbers are the start and length of the range left out, not of the range kept: 8 and
    // 4 drop bytes 8 to 11 and leave the first eight.
    const Bytes info = CommonFunctions::ObjectToBytes(FilledHead(), 8, 4);
    EXPECT_EQ(info, Bytes(expected.begin(), expected.begin() + 8));
    // Leaving out bytes 2 and 3 removes 0x0304, and the bytes on both sides are joined without a
    // gap.
    const Bytes middle = CommonFunctions::ObjectToBytes(FilledHead(), 2, 2);
    EXPECT_EQ(middle, (Bytes{1, 2, 8, 7, 6, 5, 0x0A, 0x09, 0x0C, 0x0B}));
}

TEST(CommonFunctions, SliceBeyondTheRecordFails) {
    // Start 10 lies inside the record, but 10 + 4 = 14 runs past its 12 bytes. The next case
    // already starts beyond the end.
    EXPECT_THROW(CommonFunctions::ObjectToBytes(FilledHead(), 10, 4), record::RecordError);
    EXPECT_THROW(CommonFunctions::ObjectToBytes(FilledHead(), 13, 1), record::RecordError);
    // A range that covers the whole record is still valid and gives an empty result.
    EXPECT_EQ(CommonFunctions::ObjectToBytes(FilledHead(), 0, 12), Bytes{});
}

TEST(CommonFunctions, ShortInputReadsAsZeroAndLongInputIsIgnored) {
    // Four bytes give dwUserID = 0x2A = 42. The next field has just its low byte, 7, and its
    // missing high bytes count as zero, so the value is 7.
    const Bytes wire{0x2A, 0, 0, 0, 0x07};
    const auto success = CommonFunctions::BytesToObject<CMD_Game::CMD_GR_LogonSuccess>(wire);
    EXPECT_EQ(success.dwUserID, 42u);
    EXPECT_EQ(success.lConsecration, 7);
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Game::CMD_GR_LogonSuccess>({}),
              CMD_Game::CMD_GR_LogonSuccess{});
    Bytes longer = CommonFunctions::ObjectToBytes(CMD_Game::CMD_GR_LogonSuccess{1, 2});
    longer.insert(longer.end(), {9, 9, 9});
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Game::CMD_GR_LogonSuccess>(longer),
              (CMD_Game::CMD_GR_LogonSuccess{1, 2}));
}

// A fixed array of 128 bytes fills offsets 4 to 131. An empty source means absent and becomes
// zeros, a longer one is cut, and one that has content but too little of it is an error.
TEST(CommonFunctions, ArrayFieldsAbsentLongOrShort) {
    CMD_Game::CMD_GR_LogonError error;
    error.lErrorCode = 1;
    EXPECT_TRUE(test::ZeroRange(CommonFunctions::ObjectToBytes(error), 4, 132)); // absent
    error.szErrorDescribe = test::Seq(130, 1);
    const Bytes longer = CommonFunctions::ObjectToBytes(error);
    ASSERT_EQ(longer.size(), 132u);
    EXPECT_TRUE(test::RunAt(longer, 4, test::Seq(128, 1)));
    // One byte under 128 is enough to fail; there is no padding for a partly filled array.
    error.szErrorDescribe.resize(127);
    EXPECT_THROW(CommonFunctions::ObjectToBytes(error), record::RecordError);
}

// The text field takes bytes 21 to 52, and one of its 32 bytes is kept for the terminator, so at
// most 31 bytes of text fit. Cutting blindly at 31 would leave half of the two-byte character, so
// the whole character goes and 30 letters remain.
TEST(CommonFunctions, FixedTextIsCutAtACharacterBoundary) {
    CMD_Plaza::CMD_3D_SC_GameRoom room;
    room.sServerName = std::string(30, 'a') + "\xC3\xA9"; // 32 bytes: the two-byte character cannot fit
    const Bytes b = CommonFunctions::ObjectToBytes(room);
    EXPECT_EQ(b[21 + 29], 'a');
    EXPECT_TRUE(test::ZeroRange(b, 21 + 30, 53));
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_GameRoom>(b).sServerName,
              std::string(30, 'a'));
    room.sServerName = std::string(29, 'a') + "\xC3\xA9"; // 31 bytes fit with the terminator
    EXPECT_EQ(
        CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_GameRoom>(CommonFunctions::ObjectToBytes(room))
            .sServerName,
        room.sServerName);
}

// Text is two bytes per character, low byte first. Zero characters are taken out wherever they
// stand, so text after an embedded zero is kept and not cut off.
TEST(CommonFunctions, BytesToStringDropsEveryZeroCharacter) {
    EXPECT_EQ(CommonFunctions::BytesToString(Bytes{'A', 0, 'B', 0, 0, 0, 0, 0}), "AB");
    EXPECT_EQ(CommonFunctions::BytesToString(Bytes{'A', 0, 0, 0, 'B', 0}), "AB");
    // The count is in bytes: 4 bytes cover two characters, and 'C' is left out.
    EXPECT_EQ(CommonFunctions::BytesToString(Bytes{'A', 0, 'B', 0, 'C', 0}, 4), "AB");
    EXPECT_THROW(CommonFunctions::BytesToString(Bytes{'A', 0}, 3), std::out_of_range);
    EXPECT_THROW(CommonFunctions::BytesToString(Bytes{'A', 0}, -2), std::out_of_range);
}

TEST(CommonFunctions, StringToBytesPadsOrFails) {
    // The size is in bytes too. "AB" needs 4, and the other 4 are zero.
    EXPECT_EQ(CommonFunctions::StringToBytes("AB", 8), (Bytes{0x41, 0, 0x42, 0, 0, 0, 0, 0}));
    // With -1 the result is as long as the text needs; the two UTF-8 bytes become one character,
    // 0x00E9.
    EXPECT_EQ(CommonFunctions::StringToBytes("\xC3\xA9", -1), (Bytes{0xE9, 0}));
    EXPECT_THROW(CommonFunctions::StringToBytes("ABC", 4), std::invalid_argument);
}

TEST(CommonFunctions, CopiesFailWhenTheDestinationIsShort) {
    Bytes dest(4, 0xEE);
    CommonFunctions::CopyStringBytesContent(dest, "AB");
    EXPECT_EQ(dest, (Bytes{0x41, 0, 0x42, 0}));
    EXPECT_THROW(CommonFunctions::CopyStringBytesContent(dest, "ABC"), std::invalid_argument);
    // The size is checked before anything is written, so a failed copy leaves the destination as
    // it was.
    EXPECT_EQ(dest, (Bytes{0x41, 0, 0x42, 0}));
    // A shorter source replaces the leading bytes and leaves the rest, here 0x42 and 0, untouched.
    CommonFunctions::CopyBytesContent(dest, Bytes{9, 8});
    EXPECT_EQ(dest, (Bytes{9, 8, 0x42, 0}));
    EXPECT_THROW(CommonFunctions::CopyBytesContent(dest, Bytes(5, 1)), std::invalid_argument);
}

TEST(CommonFunctions, AddressesInBothByteOrders) {
    // The value is 0x0A000102. Int2IP_LoginServer prints its highest byte first, Int2IP its
    // lowest.
    const std::uint32_t value = (10u << 24) | (0u << 16) | (1u << 8) | 2u;
    EXPECT_EQ(CommonFunctions::Int2IP_LoginServer(value), "10.0.1.2");
    EXPECT_EQ(CommonFunctions::Int2IP(value), "2.1.0.10");
    EXPECT_EQ(CommonFunctions::Int2IP(0xFFFFFFFFu), "255.255.255.255");
}

TEST(CommonFunctions, GetMsgReadsAndAdvances) {
    // Each message is a two-byte length in bytes, two bytes that are skipped, then the text. The
    // 0x7F pair shows that the skipped bytes do not count towards the length. The offset moves by
    // 4 + 4 = 8, then by 4 + 2 = 6 to 14.
    const Bytes data{4, 0, 0x7F, 0x7F, 'A', 0, 'B', 0, 2, 0, 0, 0, 'C', 0};
    int offset = 0;
    EXPECT_EQ(CommonFunctions::GetMsg(data, offset), "AB");
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(CommonFunctions::GetMsg(data, offset), "C");
    EXPECT_EQ(offset, 14);
}

TEST(CommonFunctions, GetMsgRefusesOverrunsAndNegativeLengths) {
    struct Case {
        Bytes data;
        int offset;
    };
    const Case cases[] = {
        {{4, 0, 0}, 0},               // length field cut short
        {{6, 0, 0, 0, 'A', 0}, 0},    // text past the end
        {{0xFE, 0xFF, 0, 0, 'A'}, 0}, // negative length
        {{0, 0, 0, 0}, 5},            // offset past the end
        {{0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        // The offset is passed by reference, so a copy is needed to check that a refused read
        // leaves it where it was.
        int offset = c.offset;
        EXPECT_THROW(CommonFunctions::GetMsg(c.data, offset), EndOfDataError) << "offset " << c.offset;
        EXPECT_EQ(offset, c.offset);
    }
}

TEST(CommonFunctions, GetJsonMsgTakesFlatValues) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // A value runs up to the next "," or "}" and loses its quotes. An absent key or an unfinished
    // value gives empty text and no exception.
    const Case cases[] = {
        {R"({"code":1,"msg":"ok"})", "code", "1"},
        {R"({"code":1,"msg":"ok"})", "msg", "ok"},
        {R"({"code":1,"msg":"ok"})", "absent", ""},
        {R"({"code":1)", "code", ""}, // no closing "," or "}"
        {R"({"k)", "k", ""},          // the key ends the text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommonFunctions::GetJsonMsg(c.text, c.key), c.value) << c.text << " / " << c.key;
    }
}

TEST(CommonFunctions, HeaderAddresses) {
    // The addresses are built from this stored setting, so it has to be set before
    // GetHeaderAddress is called.
    CommonFunctions::SetSystemInfo({"http://127.0.0.1:8080", "heads", "upload.aspx"});
    EXPECT_EQ(CommonFunctions::GetHeaderAddress(true, 1, 42, "jpg"), "http://127.0.0.1:8080/heads/42.jpg");
    EXPECT_EQ(CommonFunctions::GetHeaderAddress(false, 1, 42, "jpg"), "http://127.0.0.1:8080/heads/42.01png");
}

} // namespace
} // namespace hall
