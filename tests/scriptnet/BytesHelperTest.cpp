// BytesHelper and Converter: explicit-width reads, text and address forms, bounds; byte order.

#include "gamenet/BytesHelper.h"

#include "gamenet/BufferErrors.h"
#include "gamenet/Converter.h"

#include <bit>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BytesHelper, ReadsEachWidthFromTheStartIndex) {
    // Starting at 1 skips the AA. The same FF FF pair gives -1 as a signed and 65535 as an
    // unsigned short, and 80 3F gives 0x3F80, low byte first. The final index is 1 + 2 + 2 + 1 + 1
    // + 2 + 8 = 17.
    BytesHelper h(Bytes{0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0, 0, 0x80}, 1);
    EXPECT_EQ(h.next_short(), -1);
    EXPECT_EQ(h.next_ushort(), 65535);
    EXPECT_TRUE(h.next_bool());
    EXPECT_FALSE(h.next_bool());
    EXPECT_EQ(h.next_ushort(), 0x3F80);
    EXPECT_EQ(h.next_long(), static_cast<std::int64_t>(0x8000000000000002ull));
    EXPECT_EQ(h.GetIndex(), 17);
}

TEST(BytesHelper, ArraysTextAndAddresses) {
    BytesHelper h(Bytes{1, 0, 0,    0, 2,    0, 0,    0, 3, 0, 0,   1,   9, 8,  7,  6, 5,
                        4, 4, 0x41, 0, 0x42, 0, 0x43, 0, 0, 0, 192, 168, 1, 10, 10, 20},
                  0);
    EXPECT_EQ(h.next_int_array(2), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(h.next_ushort_array(1), (std::vector<std::uint16_t>{3}));
    EXPECT_EQ(h.next_bool_array(2), (std::vector<bool>{false, true}));
    // The row length comes first, then the number of rows: two rows of three bytes.
    EXPECT_EQ(h.next_byte_array_2x(3, 2), (std::vector<Bytes>{{9, 8, 7}, {6, 5, 4}}));
    // The argument is the width of the length prefix, not the length: one byte holding 4, then
    // four bytes of UTF-16. next_const_length_string has no prefix and takes the byte length
    // itself, keeping NULs.
    EXPECT_EQ(h.next_string(1), "AB");
    EXPECT_EQ(h.next_const_length_string(4), std::string("C\0", 2));
    EXPECT_EQ(h.next_ip(4), "192.168.1.10");
    // Missing parts of an address are filled with zeros at the end.
    EXPECT_EQ(h.next_ip(2), "10.20.0.0");
}

TEST(BytesHelper, LongPrefixOfTheStringIsLittleEndian) {
    // The three prefix bytes 2, 0, 0 mean 2; read from the high end they would be 131072.
    BytesHelper h(Bytes{2, 0, 0, 0x41, 0}, 0);
    EXPECT_EQ(h.next_string(3), "A");
}

struct FailCase {
    const char* name;
    std::int32_t start;
    std::function<void(BytesHelper&)> read;
    // Chooses the expected error: true for an unsupported prefix or address width, false for a
    // read outside the data.
    bool badArgument;
};

class BytesHelperRefuses : public ::testing::TestWithParam<FailCase> {};

TEST_P(BytesHelperRefuses, AndLeavesTheCursor) {
    BytesHelper h(Bytes{3, 0, 0x41, 0, 0x42}, GetParam().start);
    if (GetParam().badArgument) {
        EXPECT_THROW(GetParam().read(h), std::invalid_argument);
    } else {
        EXPECT_THROW(GetParam().read(h), EndOfDataError);
    }
    // A start outside the data is accepted by the constructor and reported back unchanged; it is
    // the read that fails.
    EXPECT_EQ(h.GetIndex(), GetParam().start);
}

// The data is five bytes long. StringRunPastEnd takes 3, 0, 0x41 as a length of 0x410003 and
// fails, where ByteBuffer would return the rest. StartPastEnd asks for no bytes and is refused for
// its position alone. ManyEmptyRows needs no data either, so a check on bytes alone would let
// INT_MAX rows through.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesHelperRefuses,
    ::testing::Values(FailCase{"IntPastEnd", 2, [](auto& h) { h.next_int(); }, false},
                      FailCase{"ByteAtEnd", 5, [](auto& h) { h.next_byte(); }, false},
                      FailCase{"NegativeStart", -1, [](auto& h) { h.next_byte(); }, false},
                      FailCase{"StartPastEnd", 9, [](auto& h) { h.next_byte_array(0); }, false},
                      FailCase{"StringRunPastEnd", 0, [](auto& h) { h.next_string(3); }, false},
                      FailCase{"NegativeCount", 0, [](auto& h) { h.next_int_array(-1); }, false},
                      FailCase{"HugeCount", 0, [](auto& h) { h.next_uint_array(INT_MAX); }, false},
                      FailCase{"ManyEmptyRows", 0, [](auto& h) { h.next_byte_array_2x(0, INT_MAX); }, false},
                      FailCase{"Grid", 0, [](auto& h) { h.next_byte_array_2x(3, 2); }, false},
                      FailCase{"ConstStringNegative", 0, [](auto& h) { h.next_const_length_string(-2); },
                               false},
                      FailCase{"PrefixFive", 0, [](auto& h) { h.next_string(5); }, true},
                      FailCase{"PrefixZero", 0, [](auto& h) { h.next_string(0); }, true},
                      FailCase{"IpFive", 0, [](auto& h) { h.next_ip(5); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// GetBigEndian swaps and GetLittleEndian returns its input, as suits a little-endian host.
TEST(Converter, ByteOrder) {
    EXPECT_EQ(Converter::GetBigEndian(std::int32_t{0x01020304}), 0x04030201);
    EXPECT_EQ(Converter::GetBigEndian(std::uint16_t{0xA1B2}), 0xB2A1);
    EXPECT_EQ(Converter::GetBigEndian(std::int64_t{1}), std::int64_t{1} << 56);
    EXPECT_EQ(Converter::GetLittleEndian(std::uint32_t{0xA1B2C3D4}), 0xA1B2C3D4u);
    EXPECT_EQ(Converter::swapByteOrder(std::uint32_t{0xA1B2C3D4}), 0xD4C3B2A1u);
    EXPECT_EQ(Converter::swapByteOrder(std::int32_t{-2}), static_cast<std::int32_t>(0xFEFFFFFF));
    // Compared as bits, since swapping 0x3FF0000000000000 gives 0xF03F, a tiny subnormal number
    // that would be hard to recognise as a double.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Converter::swapByteOrder(1.0)), 0xF03Full);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Converter::GetBigEndian(1.0f)), 0x803Fu);
    EXPECT_EQ(Converter::swapByteOrder(Converter::swapByteOrder(-3.25)), -3.25);
}

} // namespace
} // namespace hall
