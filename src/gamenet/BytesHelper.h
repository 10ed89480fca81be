#pragma once
// BytesHelper: a forward cursor over a byte array with readers of explicit widths (little-endian,
// UTF-16LE text). The index is checked before every read; a failed read leaves the cursor where it
// was and throws EndOfDataError (std::invalid_argument for a bad prefix size).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hall {

/// A cursor over bytes it shares (never copied, never freed under it).
class BytesHelper {
public:
    using Bytes = std::vector<std::uint8_t>;

    BytesHelper(std::shared_ptr<const Bytes> srcBytes, std::int32_t startIndex);
    BytesHelper(Bytes srcBytes, std::int32_t startIndex);

    std::int32_t GetIndex() const { return index; }

    std::uint8_t next_byte();
    bool next_bool();
    std::int16_t next_short();
    std::uint16_t next_ushort();
    std::int32_t next_int();
    std::uint32_t next_uint();
    float next_float();
    std::int64_t next_long();

    std::vector<std::int32_t> next_int_array(std::int32_t count);
    std::vector<std::uint32_t> next_uint_array(std::int32_t count);
    std::vector<std::uint16_t> next_ushort_array(std::int32_t count);
    std::vector<bool> next_bool_array(std::int32_t count);
    std::vector<std::uint8_t> next_byte_array(std::int32_t count);
    /// `row` arrays of `column` bytes each.
    std::vector<std::vector<std::uint8_t>> next_byte_array_2x(std::int32_t column, std::int32_t row);

    /// A little-endian length prefix of `size` bytes (1 to 4), then that many bytes as UTF-16LE text.
    std::string next_string(std::int32_t size);
    /// `size` bytes as UTF-16LE text, zero characters included.
    std::string next_const_length_string(std::int32_t size);
    /// `size` bytes (1 to 4) as dotted decimal text, in stored order, missing bytes zero.
    std::string next_ip(std::int32_t size);

private:
    /// The `count` bytes at the cursor; EndOfDataError unless all are there. Does not advance.
    const std::uint8_t* Peek(std::uint64_t count, const char* operation) const;
    template <typename T>
    T Next(const char* operation);
    template <typename T>
    std::vector<T> NextArray(std::int32_t count, const char* operation);
    static void CheckPrefixSize(std::int32_t size, const char* operation);

    std::shared_ptr<const Bytes> src;
    std::int32_t index;
};

} // namespace hall
