// The layout machinery itself, on small records that exercise each field kind.

#include "protocol/RecordLayout.h"

#include "ByteChecks.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

// The fixed 32-bit base settles how many bytes the field takes, and the negative value shows that
// the sign survives: -2 is stored as 0xFFFFFFFE.
enum class Colour : std::int32_t { Red = 1, Blue = -2 };

struct Inner {
    std::uint8_t a = 0;
    std::uint32_t b = 0;
    HALL_RECORD(Inner, Aligned, 8, HALL_FIELD(a, 0), HALL_FIELD(b, 4))
};

// The fields lie at explicit offsets: values takes 3 * 4 bytes from 20 to 32, name six bytes from
// 32 to 38, and inner starts at 40 and ends at 48. Bytes 38 and 39 belong to no field. Changing a
// count or an offset here moves the positions that the tests below spell out.
struct Mixed {
    bool flag = false;
    Colour colour = Colour::Red;
    float ratio = 0;
    std::int64_t big = 0;
    std::vector<std::int32_t> values;
    std::string name;
    Inner inner;
    HALL_RECORD(Mixed, Explicit, 48, HALL_FIELD(flag, 0), HALL_FIELD(colour, 4), HALL_FIELD(ratio, 8),
                HALL_FIELD(big, 12), HALL_ARRAY(values, 3, 20), HALL_TEXT(name, 6, 32), HALL_FIELD(inner, 40))
};
static_assert(record::kLayoutsChecked<Inner, Mixed>);

TEST(RecordLayout, EveryFieldKindRoundTrips) {
    Mixed m{true, Colour::Blue, 1.5f, -3, {7, -8, 9}, "abc", {0x11, 0x22334455}};
    const Bytes b = record::ToBytes(m);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_LE_AT(b, 0, 4, 1);
    EXPECT_LE_AT(b, 4, 4, 0xFFFFFFFEu);
    EXPECT_LE_AT(b, 8, 4, 0x3FC00000u);
    EXPECT_LE_AT(b, 12, 8, 0xFFFFFFFFFFFFFFFDull);
    EXPECT_LE_AT(b, 20, 4, 7);
    EXPECT_LE_AT(b, 24, 4, 0xFFFFFFF8u);
    EXPECT_LE_AT(b, 28, 4, 9);
    EXPECT_TRUE(test::RunAt(b, 32, {'a', 'b', 'c', 0, 0, 0}));
    EXPECT_TRUE(test::ZeroRange(b, 38, 40)); // not covered by any field
    EXPECT_LE_AT(b, 40, 1, 0x11);
    EXPECT_TRUE(test::ZeroRange(b, 41, 44)); // alignment gap of the nested record
    EXPECT_LE_AT(b, 44, 4, 0x22334455);
    EXPECT_EQ(record::FromBytes<Mixed>(b), m);
}

TEST(RecordLayout, ReadingStopsAtTheInputAndTheTextTerminator) {
    Bytes b = record::ToBytes(Mixed{true, Colour::Red, 0, 0, {1, 2, 3}, "abcde", {5, 6}});
    // Cutting at 26 leaves bytes 24 and 25 of values[1]. They hold 2 and 0, so the value still
    // reads as 2, while everything after the cut keeps its default instead of raising an error.
    const Mixed cut = record::FromBytes<Mixed>(std::span(b).first(26)); // inside values[1]
    EXPECT_TRUE(cut.flag);
    EXPECT_EQ(cut.values, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(cut.name, "");
    EXPECT_EQ(cut.inner, Inner{});
    b[32 + 2] = 0; // a zero byte ends the text
    EXPECT_EQ(record::FromBytes<Mixed>(b).name, "ab");
    b[32 + 2] = 'c';
    std::fill(b.begin() + 32, b.begin() + 38, 'x'); // no terminator at all: the field's bytes only
    EXPECT_EQ(record::FromBytes<Mixed>(b).name, "xxxxxx");
}

TEST(RecordLayout, TextLongerThanTheFieldKeepsItsTerminator) {
    Mixed m;
    m.name = "abcdefgh";
    // Eight characters meet a six-byte field: five are kept and the sixth byte stays zero, so a
    // reader always finds an end.
    const Bytes b = record::ToBytes(m);
    EXPECT_TRUE(test::RunAt(b, 32, {'a', 'b', 'c', 'd', 'e', 0}));
}

} // namespace
} // namespace hall
