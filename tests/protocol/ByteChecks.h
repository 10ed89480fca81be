#pragma once
// Reading expected values back out of converted records at the offsets of their wire tables.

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

} // namespace hall::test

#define EXPECT_LE_AT(bytes, offset, width, value)                                                            \
    EXPECT_EQ(::hall::test::Le(bytes, offset, width), static_cast<std::uint64_t>(value))                     \
        << "at offset " << (offset)
