#pragma once
// Reading expected values back out of converted records at the offsets of their wire tables, and the
// size and round-trip checks every record family shares.

#include "protocol/CommonFunctions.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace hall::test {

using Bytes = std::vector<std::uint8_t>;

/// The little-endian value of `width` bytes at `offset`.
inline std::uint64_t Le(const Bytes& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint64_t{bytes.at(offset + i)} << (8 * i);
    }
    return value;
}

/// Bytes [from, to) are all zero.
inline bool ZeroRange(const Bytes& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (bytes.at(i) != 0) {
            return false;
        }
    }
    return true;
}

/// `count` bytes counting up from `first`.
inline Bytes Seq(std::size_t count, std::uint8_t first) {
    Bytes run(count);
    for (std::size_t i = 0; i < count; ++i) {
        run[i] = static_cast<std::uint8_t>(first + i);
    }
    return run;
}

/// The `count` bytes at `offset` equal `expected`.
inline bool RunAt(const Bytes& bytes, std::size_t offset, const Bytes& expected) {
    return offset + expected.size() <= bytes.size() &&
           std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

/// One row of a record-size table: the size a record converts to beside the size its table gives.
struct SizeCase {
    const char* record;
    std::size_t converted;
    std::size_t expected;
};

template <typename T>
std::size_t Converted() {
    return CommonFunctions::ObjectToBytes(T{}).size();
}

/// The record's bytes, checked to read back to the same bytes (not to the same record: an absent
/// array reads back as zeros of its full length).
template <typename T>
Bytes RoundTrip(const T& record) {
    const Bytes bytes = CommonFunctions::ObjectToBytes(record);
    const T back = CommonFunctions::BytesToObject<T>(bytes);
    EXPECT_EQ(CommonFunctions::ObjectToBytes(back), bytes);
    return bytes;
}

/// The record's bytes, checked to read back to an equal record (for records whose every field reads
/// back as written).
template <typename T>
Bytes RecordRoundTrip(const T& record) {
    const Bytes bytes = CommonFunctions::ObjectToBytes(record);
    EXPECT_EQ(CommonFunctions::BytesToObject<T>(bytes), record);
    return bytes;
}

} // namespace hall::test

#define EXPECT_LE_AT(bytes, offset, width, value)                                                            \
    EXPECT_EQ(::hall::test::Le(bytes, offset, width), static_cast<std::uint64_t>(value))                     \
        << "at offset " << (offset)
