// ByteBuffer and ByteBuffer2: byte layouts on the wire, reads, end-of-data and mode errors.

#include "gamenet/ByteBuffer.h"

#include "gamenet/BufferErrors.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <stdexcept>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One write operation for each buffer class and the bytes it must produce. Since an empty
// expected2 stands for "same as expected", a case where only ByteBuffer2 writes nothing cannot be
// expressed.
struct LayoutCase {
    const char* name;
    std::function<void(ByteBuffer&)> write;
    std::function<void(ByteBuffer2&)> write2;
    Bytes expected;
    Bytes expected2; // ByteBuffer2; empty: same as ByteBuffer
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, WritesTheseBytes) {
    ByteBuffer buffer;
    GetParam().write(buffer);
    EXPECT_EQ(buffer.ToBytes(), GetParam().expected);
    ByteBuffer2 buffer2;
    GetParam().write2(buffer2);
    EXPECT_EQ(buffer2.ToBytes(), GetParam().expected2.empty() ? GetParam().expected : GetParam().expected2);
}

// Expands to two lambdas with a comma between them, filling write and write2 at once. Commas
// inside the call's own parentheses do not split the macro argument, so BOTH(WriteBytes(4, "ab"))
// works.
#define BOTH(call) [](ByteBuffer& b) { b.call; }, [](ByteBuffer2& b) { b.call; }

// Strings are UTF-16 little-endian behind a two-byte count of bytes, not characters: "A" gives 2,
// 0, 0x41, 0, and U+1F600 becomes the pair D83D DE00 with count 4. A fixed field has no count and
// is sized in UTF-16 units, so WriteBytes(4, "ab") fills 8 bytes, padded with zeros. Only float
// and double differ between the classes: 1.0f is 0x3F800000, written from its low byte by
// ByteBuffer and from its high byte by ByteBuffer2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"EmptyString", BOTH(WriteString("")), {0, 0}, {}},
        LayoutCase{"StringA", BOTH(WriteString("A")), {2, 0, 0x41, 0}, {}},
        LayoutCase{"StringChinese", BOTH(WriteString("\xE5\xAF\x86")), {2, 0, 0xC6, 0x5B}, {}},
        LayoutCase{
            "StringSurrogatePair", BOTH(WriteString("\xF0\x9F\x98\x80")), {4, 0, 0x3D, 0xD8, 0x00, 0xDE}, {}},
        LayoutCase{"FixedField", BOTH(WriteBytes(4, "ab")), {0x61, 0, 0x62, 0, 0, 0, 0, 0}, {}},
        LayoutCase{"FixedFieldExact", BOTH(WriteBytes(1, "a")), {0x61, 0}, {}},
        LayoutCase{"Int", BOTH(WriteInt(1)), {1, 0, 0, 0}, {}},
        LayoutCase{"NegativeInt", BOTH(WriteInt(-2)), {0xFE, 0xFF, 0xFF, 0xFF}, {}},
        LayoutCase{"ByteKeepsLow8Bits", BOTH(WriteByte(0x1FF)), {0xFF}, {}},
        LayoutCase{"Short", BOTH(WriteShort(0x0102)), {2, 1}, {}},
        LayoutCase{"UInt32", BOTH(WriteUInt32(0xA1B2C3D4)), {0xD4, 0xC3, 0xB2, 0xA1}, {}},
        LayoutCase{"Long", BOTH(WriteLong(-1LL << 40)), {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, {}},
        LayoutCase{"Float", BOTH(WriteFloat(1.0f)), {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0}},
        LayoutCase{
            "Double", BOTH(WriteDouble(1.0)), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        LayoutCase{"RawBytes", BOTH(WriteBytes(Bytes{9, 8, 7})), {9, 8, 7}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteBuffer, ReadsTheWireForms) {
    ByteBuffer b(Bytes{0xFF, 0xFF, 0x41, 0, 0, 0,    0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 4, 0,    0x41, 0,    0x42, 0});
    // ReadShort is unsigned: FF FF gives 65535, not -1.
    EXPECT_EQ(b.ReadShort(), 65535);
    // The length counts bytes, so 6 means three UTF-16 units, and the trailing NULs are kept. The
    // explicit length of 3 keeps them in the expected string too.
    EXPECT_EQ(b.ReadString(6), std::string("A\0\0", 3));
    // Despite its name the result is signed, so eight FF bytes give -1.
    EXPECT_EQ(b.ReadUInt64(), -1);
    EXPECT_EQ(b.ReadFloat32(), 1.0f);
    EXPECT_EQ(b.ReadString(), "AB");
    EXPECT_EQ(b.Remaining(), 0u);
}

TEST(ByteBuffer2, ReadsBigEndianFloatsAndLittleEndianIntegers) {
    // The float's bytes run from the high end (3F 80 00 00) and the integer's from the low end (01
    // 00 00 00), so using one byte order for both would break one of the checks.
    ByteBuffer2 b(Bytes{0x3F, 0x80, 0, 0, 1, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(b.ReadFloat(), 1.0f);
    EXPECT_EQ(b.ReadInt(), 1);
    EXPECT_EQ(b.ReadDouble(), 1.0);
}

// The values sit where a wrong width or sign shows: 200 exceeds a signed byte, 65000 a signed
// short, 4000000000 a signed int. Reads must follow the order of the writes, since the bytes carry
// no type marks.
TEST(ByteBuffer, EveryWriteReadsBack) {
    ByteBuffer w;
    w.WriteByte(200);
    w.WriteUInt16(65000);
    w.WriteInt(INT_MIN);
    w.WriteUInt32(4000000000u);
    w.WriteLong(LLONG_MIN);
    w.WriteDouble(-2.5);
    w.WriteString("h\xC3\xA9llo");
    w.WriteBytes(3, "xy");
    ByteBuffer r(w.ToBytes());
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_EQ(r.ReadUInt16(), 65000);
    EXPECT_EQ(r.ReadInt32(), INT_MIN);
    EXPECT_EQ(r.ReadUInt32(), 4000000000u);
    EXPECT_EQ(r.ReadInt64(), LLONG_MIN);
    EXPECT_EQ(r.ReadDouble(), -2.5);
    EXPECT_EQ(r.ReadString(), "h\xC3\xA9llo");
    // WriteBytes counted 3 units, ReadString counts bytes, hence 6; the padding comes back as a
    // NUL.
    EXPECT_EQ(r.ReadString(6), std::string("xy\0", 3));
}

TEST(ByteBuffer, ArraysOfFixedWidthValues) {
    ByteBuffer r(Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.ReadInts(2), (std::vector<std::int32_t>{1, -2}));
    EXPECT_EQ(r.ReadInt64s(1), (std::vector<std::int64_t>{5}));
    // The first two reads use up all 16 bytes, so this also shows that a count of zero succeeds at
    // the end of the data.
    EXPECT_TRUE(r.ReadUInt32s(0).empty());
}

TEST(ByteBuffer, ToBytesTwiceGivesCopiesIncludingLaterWrites) {
    ByteBuffer b;
    b.WriteInt(1);
    const Bytes first = b.ToBytes();
    EXPECT_EQ(b.ToBytes(), first);
    b.WriteByte(2);
    const Bytes second = b.ToBytes();
    EXPECT_EQ(second, (Bytes{1, 0, 0, 0, 2}));
    // The earlier result keeps its 4 bytes while the buffer grows to 5, so later writes do not
    // reach arrays already handed out.
    EXPECT_EQ(first.size(), 4u);
}

struct EndCase {
    const char* name;
    Bytes data;
    std::function<void(ByteBuffer&)> read;
};

class EndOfData : public ::testing::TestWithParam<EndCase> {};

// One byte is read first so that the expected position is 1: a failed read that rewound to the
// start would be caught as well as one that moved on.
TEST_P(EndOfData, FailsAndDoesNotMove) {
    ByteBuffer b(GetParam().data);
    b.ReadByte();
    EXPECT_THROW(GetParam().read(b), EndOfDataError);
    EXPECT_EQ(b.Position(), 1u);
}

// After that first byte the plain reads are one byte short, for example 3 of the 4 for Int.
// IntsPastEnd has 7 of 8 bytes left, so its first element would fit and still must not be
// consumed. The extreme counts catch sizes computed in 32 bits: INT_MAX * 4 would wrap to -4, and
// INT_MIN * 4 to 0, which would fit even in the empty remainder. Negative counts give the same
// error as too large ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfData,
    ::testing::Values(EndCase{"Int", {0, 1, 2, 3}, [](auto& b) { b.ReadInt(); }},
                      EndCase{"Short", {0, 1}, [](auto& b) { b.ReadShort(); }},
                      EndCase{"Double", {0, 1, 2, 3, 4, 5, 6, 7}, [](auto& b) { b.ReadDouble(); }},
                      EndCase{"StringCount", {0, 1}, [](auto& b) { b.ReadString(); }},
                      EndCase{"BytesCount", {0}, [](auto& b) { b.ReadBytes(); }},
                      EndCase{"IntsPastEnd", {0, 1, 2, 3, 4, 5, 6, 7}, [](auto& b) { b.ReadInts(2); }},
                      EndCase{"IntsNegative", {0, 1, 2, 3, 4}, [](auto& b) { b.ReadInts(-1); }},
                      EndCase{"IntsHuge", {0, 1, 2, 3, 4}, [](auto& b) { b.ReadInt32s(INT_MAX); }},
                      EndCase{"Int64sHuge", {0, 1, 2, 3, 4}, [](auto& b) { b.ReadInt64s(INT_MAX); }},
                      EndCase{"UInt32sNegative", {0}, [](auto& b) { b.ReadUInt32s(INT_MIN); }},
                      EndCase{"StringNegative", {0, 1}, [](auto& b) { b.ReadString(-1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike fixed-width values, strings and byte runs are cut to what is left when the count is too
// large. A count that is itself incomplete still fails, as the StringCount case shows.
TEST(ByteBuffer, ByteRunsPastTheEndReturnWhatRemains) {
    ByteBuffer b(Bytes{10, 0, 0x41, 0, 0x42});
    EXPECT_EQ(b.ReadString(), "A\xEF\xBF\xBD"); // 3 of 10 bytes; the odd byte is a replacement character
    ByteBuffer c(Bytes{1, 2, 3});
    EXPECT_EQ(c.ReadBytes(60000), (Bytes{1, 2, 3}));
    ByteBuffer d(Bytes{0xFF, 0xFF, 7});
    // The count read from the data is 65535, with a single byte behind it.
    EXPECT_EQ(d.ReadBytes(), (Bytes{7}));
    ByteBuffer e(Bytes{0x41, 0});
    EXPECT_EQ(e.ReadString(1000), "A");
}

TEST(ByteBuffer, TextTooLongForItsFieldFailsAndWritesNothing) {
    ByteBuffer b;
    // Gives the buffer known content, so that a stray count or partial text left by the failed
    // writes would show up behind it.
    b.WriteByte(1);
    EXPECT_THROW(b.WriteBytes(1, "ab"), std::invalid_argument);
    EXPECT_THROW(b.WriteString(std::string(32768, 'x')), std::invalid_argument); // 65536 bytes
    EXPECT_EQ(b.ToBytes(), Bytes{1});
    // The two-byte count holds at most 65535. 32767 characters take 65534 bytes, the longest text
    // that fits, while one more needs 65536.
    b.WriteString(std::string(32767, 'x'));
    EXPECT_EQ(b.ToBytes().size(), 1u + 2 + 65534);
}

TEST(ByteBuffer, HugeFixedFieldIsRefusedWithoutAllocating) {
    ByteBuffer b;
    // The text would fit; it is the field of 0xFFFFFFFF units, 8589934590 bytes, that is refused,
    // hence length_error instead of the invalid_argument for text that is too long.
    EXPECT_THROW(b.WriteBytes(0xFFFFFFFFu, "a"), std::length_error);
    EXPECT_TRUE(b.ToBytes().empty());
}

struct ModeCase {
    const char* name;
    std::function<void(ByteBuffer&)> op;
};

// Two suites over the same case type, so that each mode gets its own list of forbidden operations.
class ReadModeRefuses : public ::testing::TestWithParam<ModeCase> {};
class WriteModeRefuses : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ReadModeRefuses, Operation) {
    ByteBuffer b(Bytes{1, 2, 3, 4});
    EXPECT_THROW(GetParam().op(b), BufferModeError);
    // All four bytes are still there, read low byte first: the refused operation neither moved the
    // cursor nor changed the mode.
    EXPECT_EQ(b.ReadInt(), 0x04030201);
}

TEST_P(WriteModeRefuses, Operation) {
    ByteBuffer b;
    b.WriteInt(5);
    EXPECT_THROW(GetParam().op(b), BufferModeError);
    EXPECT_EQ(b.ToBytes(), (Bytes{5, 0, 0, 0}));
}

// ToBytes and Flush belong to write mode, so a reading buffer refuses them along with the writes.
INSTANTIATE_TEST_SUITE_P(Cases, ReadModeRefuses,
                         ::testing::Values(ModeCase{"WriteInt", [](auto& b) { b.WriteInt(1); }},
                                           ModeCase{"WriteString", [](auto& b) { b.WriteString("a"); }},
                                           ModeCase{"WriteField", [](auto& b) { b.WriteBytes(2, "a"); }},
                                           ModeCase{"ToBytes", [](auto& b) { b.ToBytes(); }},
                                           ModeCase{"Flush", [](auto& b) { b.Flush(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The buffer already holds four bytes, enough for ReadInt, so the refusal comes from the mode and
// not from a lack of data.
INSTANTIATE_TEST_SUITE_P(Cases, WriteModeRefuses,
                         ::testing::Values(ModeCase{"ReadInt", [](auto& b) { b.ReadInt(); }},
                                           ModeCase{"ReadString", [](auto& b) { b.ReadString(); }},
                                           ModeCase{"ReadStringLen", [](auto& b) { b.ReadString(2); }},
                                           ModeCase{"ReadBytes", [](auto& b) { b.ReadBytes(2); }},
                                           ModeCase{"ReadInts", [](auto& b) { b.ReadInts(1); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ByteBuffer, ClosedBufferRefusesEverythingAndClosesTwiceHarmlessly) {
    ByteBuffer w;
    w.WriteInt(1);
    w.Close();
    EXPECT_THROW(w.WriteInt(1), BufferModeError);
    // Closing gives up the written bytes, so ToBytes has to be called before Close.
    EXPECT_THROW(w.ToBytes(), BufferModeError);
    EXPECT_THROW(w.Flush(), BufferModeError);
    ByteBuffer r(Bytes{1, 2, 3, 4});
    r.Close();
    EXPECT_THROW(r.ReadByte(), BufferModeError);
    r.Close();
    EXPECT_TRUE(r.IsClosed());
}

TEST(ByteBuffer, SharedBytesOutliveTheirGiver) {
    auto data = std::make_shared<const Bytes>(Bytes{7, 0, 0, 0});
    ByteBuffer b(data);
    // From here the buffer's own reference is the only thing that keeps the bytes alive.
    data.reset();
    EXPECT_EQ(b.ReadInt(), 7);
    // A null pointer gives a writable buffer, not an empty one to read.
    ByteBuffer none(std::shared_ptr<const Bytes>{});
    EXPECT_FALSE(none.IsReadMode());
    none.WriteByte(1);
    EXPECT_EQ(none.ToBytes(), Bytes{1});
}

TEST(ByteBuffer, ReadModeOverOwnedBytesSurvivesCopiesMovesAndReadOver) {
    // The bytes given by value are the buffer's own: a copy reads its own copy from the same
    // position, a moved-to buffer reads on where the source was, ReadOver leaves them for the new.
    ByteBuffer a(Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(a.ReadInt(), 1);
    ByteBuffer copy = a;
    // Original and copy both stand behind the first value, and each then reads the second with its
    // own cursor. That leaves 12 - 8 = 4 bytes in the copy.
    EXPECT_EQ(a.ReadInt(), 2);
    EXPECT_EQ(copy.ReadInt(), 2);
    EXPECT_EQ(copy.Remaining(), 4u);
    ByteBuffer moved = std::move(copy);
    EXPECT_EQ(moved.ReadInt(), 3);
    EXPECT_THROW(moved.ReadByte(), EndOfDataError);
    // The unread third value is dropped: 4 bytes were left before, and now only the 2 new ones
    // count.
    a.ReadOver(std::make_shared<const Bytes>(Bytes{9, 0}));
    EXPECT_EQ(a.Remaining(), 2u);
    EXPECT_EQ(a.ReadShort(), 9);
    EXPECT_THROW(a.ToBytes(), BufferModeError);
}

// The body of one message among bytes that several share: the buffer reads that range and no byte
// on either side of it; a range outside the bytes changes nothing.
TEST(ByteBuffer, ReadOverARangeReadsOnlyThatRange) {
    const auto shared = std::make_shared<const Bytes>(Bytes{0xAA, 5, 0, 6, 0, 0xBB, 0xCC});
    ByteBuffer b;
    // Offset 1 and size 4 select 5, 0, 6, 0. The bytes AA, BB and CC around them must never
    // appear.
    b.ReadOver(shared, 1, 4);
    EXPECT_EQ(b.Remaining(), 4u);
    EXPECT_EQ(b.ReadShort(), 5);
    EXPECT_EQ(b.ReadBytes(9), (Bytes{6, 0})); // the rest of the range only
    EXPECT_THROW(b.ReadByte(), EndOfDataError);
    // An empty range may start exactly at the end: offset 7 of 7 bytes is accepted, while offset 8
    // below is not.
    b.ReadOver(shared, 7, 0);
    EXPECT_EQ(b.Remaining(), 0u);
    // One byte too many, a start past the end, a start inside with the end outside (5 + 3 = 8 of
    // 7), and a size for which offset + size wraps to 0, so a check that merely adds the two would
    // accept it.
    const struct {
        std::size_t offset, size;
    } outside[] = {{0, 8}, {8, 0}, {5, 3}, {1, SIZE_MAX}};
    for (const auto& range : outside) {
        SCOPED_TRACE(range.offset);
        // Sets a known range before each attempt; the 0xBB read afterwards proves that the refused
        // call left both range and cursor alone.
        b.ReadOver(shared, 5, 1);
        EXPECT_THROW(b.ReadOver(shared, range.offset, range.size), std::out_of_range);
        EXPECT_EQ(b.ReadByte(), 0xBB) << "a refused range changed the buffer";
    }
    // Null counts as zero bytes: only the empty range at offset 0 is within it.
    EXPECT_THROW(b.ReadOver(nullptr, 0, 1), std::out_of_range);
    b.ReadOver(nullptr, 0, 0);
    EXPECT_EQ(b.Remaining(), 0u);
}

// Read mode over bytes that live with the buffer (in its allocation, here beside it): it reads
// exactly them; a copy holds its own copy, valid after the original and its bytes are gone;
// ReadOver and Close leave them.
TEST(ByteBuffer, ReadOverTailReadsThoseBytesAndCopiesOwnTheirs) {
    auto bytes = std::make_unique<Bytes>(Bytes{0xAA, 4, 0, 0, 0, 0xBB});
    auto b = std::make_unique<ByteBuffer>();
    b->ReadOverTail(std::span<const std::uint8_t>(*bytes).subspan(1, 4));
    EXPECT_TRUE(b->IsReadMode());
    EXPECT_EQ(b->Remaining(), 4u);
    EXPECT_THROW(b->ToBytes(), BufferModeError);
    // Both copies, one by construction and one by assignment, are taken before the original reads,
    // so they start at its first byte.
    const ByteBuffer copy = *b;
    ByteBuffer assigned;
    assigned = *b;
    EXPECT_EQ(b->ReadInt(), 4);
    EXPECT_THROW(b->ReadByte(), EndOfDataError);
    b.reset();
    // Overwritten before being freed, so a copy that still pointed at these bytes would read 0xEE
    // instead of perhaps finding the old values intact.
    std::fill(bytes->begin(), bytes->end(), 0xEE);
    bytes.reset();
    ByteBuffer kept = copy;
    EXPECT_EQ(kept.Remaining(), 4u);
    EXPECT_EQ(kept.ReadInt(), 4);
    EXPECT_EQ(assigned.ReadBytes(9), (Bytes{4, 0, 0, 0}));

    const Bytes three{1, 2, 3};
    ByteBuffer reused;
    reused.ReadOverTail(three);
    reused.ReadOver(std::make_shared<const Bytes>(Bytes{9, 0}));
    EXPECT_EQ(reused.Remaining(), 2u);
    EXPECT_EQ(reused.ReadShort(), 9);
    reused.ReadOverTail(three);
    reused.Close();
    EXPECT_THROW(reused.Remaining(), BufferModeError);

    ByteBuffer empty;
    // An empty span still selects read mode, in contrast to a null pointer given to the
    // constructor, which leaves a write buffer.
    empty.ReadOverTail({});
    EXPECT_TRUE(empty.IsReadMode());
    EXPECT_EQ(empty.Remaining(), 0u);
    EXPECT_THROW(empty.ReadByte(), EndOfDataError);
}

// A move hands the bytes over where they are (shared ones keep one holder more, not two) and
// leaves an empty write buffer; a tail buffer's bytes, which stay in its block, are copied.
TEST(ByteBuffer, AMoveTakesTheBytesAndLeavesAnEmptyWriteBuffer) {
    auto shared = std::make_shared<const Bytes>(Bytes{7, 0, 8, 0});
    ByteBuffer reading;
    reading.ReadOver(shared, 0, shared->size());
    EXPECT_EQ(reading.ReadShort(), 7);
    ByteBuffer moved(std::move(reading));
    // The holders are the local pointer and the new buffer. A third would mean that the source
    // kept its reference.
    EXPECT_EQ(shared.use_count(), 2);
    EXPECT_EQ(moved.ReadShort(), 8);
    // Reading from the moved-from buffer is deliberate: its state after a move is part of what is
    // tested.
    EXPECT_FALSE(reading.IsReadMode());
    EXPECT_EQ(reading.ToBytes(), Bytes{});

    ByteBuffer assigned;
    assigned = std::move(moved);
    EXPECT_EQ(shared.use_count(), 2);
    // The cursor travels with the bytes: both shorts were read before the move, so nothing is
    // left.
    EXPECT_THROW(assigned.ReadByte(), EndOfDataError);

    auto tail = std::make_unique<Bytes>(Bytes{5, 0});
    ByteBuffer fromTail;
    fromTail.ReadOverTail(*tail);
    ByteBuffer owner(std::move(fromTail));
    // The move had to copy the tail bytes, so owner can still read them once their storage is
    // gone.
    tail.reset();
    EXPECT_EQ(owner.ReadShort(), 5);
    EXPECT_FALSE(fromTail.IsReadMode());
}

} // namespace
} // namespace hall
