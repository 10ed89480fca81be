// The wire's text: UTF-16LE from and to our UTF-8 strings, with replacement of malformed input.

#include "gamenet/Utf16.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncodeCase {
    std::string utf8;
    Bytes utf16;
};

class Utf16Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16Encode, BytesAndSize) {
    EXPECT_EQ(utf16::EncodeLe(GetParam().utf8), GetParam().utf16);
    // The size is in bytes, not UTF-16 units: the surrogate pair case counts 4.
    EXPECT_EQ(utf16::EncodedLeSize(GetParam().utf8), GetParam().utf16.size());
}

// The number of replacements is part of the expectation. A sequence cut short after a valid start
// gives one, while ED A0 80, an encoded surrogate, gives one for each of its three bytes because
// A0 may not follow ED.
INSTANTIATE_TEST_SUITE_P(Cases, Utf16Encode,
                         ::testing::Values(EncodeCase{"", {}}, EncodeCase{"A", {0x41, 0}},
                                           EncodeCase{std::string("\0", 1), {0, 0}},
                                           EncodeCase{"\xC3\xA9", {0xE9, 0}},
                                           EncodeCase{"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}},
                                           EncodeCase{"\xFF", {0xFD, 0xFF}},     // not UTF-8
                                           EncodeCase{"\xE5\xAF", {0xFD, 0xFF}}, // cut sequence
                                           EncodeCase{"\xED\xA0\x80", {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}},
                                           EncodeCase{"\xC0\xAF", {0xFD, 0xFF, 0xFD, 0xFF}})); // overlong

TEST(Utf16Decode, MalformedUnitsBecomeReplacementCharacters) {
    EXPECT_EQ(utf16::DecodeLe(Bytes{0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");
    // The high surrogate uses up only its own two bytes, so the A after it survives.
    EXPECT_EQ(utf16::DecodeLe(Bytes{0x3D, 0xD8, 0x41, 0x00}), "\xEF\xBF\xBD"
                                                              "A");       // lone high surrogate
    EXPECT_EQ(utf16::DecodeLe(Bytes{0x00, 0xDE}), "\xEF\xBF\xBD");        // lone low surrogate
    EXPECT_EQ(utf16::DecodeLe(Bytes{0x41, 0x00, 0x42}), "A\xEF\xBF\xBD"); // odd byte
    // The explicit length keeps the NUL in the expected string; a plain literal would end at the
    // A.
    EXPECT_EQ(utf16::DecodeLe(Bytes{0x41, 0, 0, 0}), std::string("A\0", 2));
}

} // namespace
} // namespace hall
