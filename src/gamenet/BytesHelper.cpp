/*
 * Decodes little-endian numbers, arrays and text from a shared byte array, one field after
 * another. The readers get their bytes from Peek, which checks the range without moving, and then
 * add the bytes they used to index. Single values go through Next and arrays through NextArray,
 * while the text and address readers call Peek themselves. Each call starts where the last one
 * ended, so fields must be read in the order they were stored.
 */
#include "gamenet/BytesHelper.h"

#include "gamenet/BufferErrors.h"
#include "gamenet/ByteOrder.h"
#include "gamenet/Utf16.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace hall {

// A null pointer is replaced by an empty array, so Peek can use src without a null test.
// startIndex is not checked here; a negative one, or one past the end, shows up as EndOfDataError
// at the first read.
BytesHelper::BytesHelper(std::shared_ptr<const Bytes> srcBytes, std::int32_t startIndex)
    : src(srcBytes ? std::move(srcBytes) : std::make_shared<const Bytes>()), index(startIndex) {}

BytesHelper::BytesHelper(Bytes srcBytes, std::int32_t startIndex)
    : src(std::make_shared<const Bytes>(std::move(srcBytes))), index(startIndex) {}

const std::uint8_t* BytesHelper::Peek(std::uint64_t count, const char* operation) const {
    // The order of the tests matters: once index is known to lie within the array, size minus
    // index cannot wrap. With 10 bytes and index 8, a count of 2 passes and 3 throws. The last
    // test keeps a later index += count within 32 bits.
    if (index < 0 || static_cast<std::uint64_t>(index) > src->size() ||
        count > src->size() - static_cast<std::uint64_t>(index) ||
        count > static_cast<std::uint64_t>(INT32_MAX - index)) {
        throw EndOfDataError(std::string(operation) + ": index out of range");
    }
    return src->data() + index;
}

template <typename T>
T BytesHelper::Next(const char* operation) {
    // Peek throws before index changes, so a value cut off by the end of the data is not partly
    // consumed.
    const T value = byteorder::LoadLe<T>(Peek(sizeof(T), operation));
    index += static_cast<std::int32_t>(sizeof(T));
    return value;
}

template <typename T>
std::vector<T> BytesHelper::NextArray(std::int32_t count, const char* operation) {
    if (count < 0) {
        throw EndOfDataError(std::string(operation) + ": negative count");
    }
    // The product is taken in 64 bits, so a count of 2^30 four-byte items gives 2^32 instead of
    // wrapping to 0. Checking before reserve means a count larger than the data is refused before
    // memory is allocated for it.
    const std::uint8_t* at = Peek(static_cast<std::uint64_t>(count) * sizeof(T), operation);
    std::vector<T> values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i, at += sizeof(T)) {
        values.push_back(byteorder::LoadLe<T>(at));
    }
    index += static_cast<std::int32_t>(count * sizeof(T));
    return values;
}

void BytesHelper::CheckPrefixSize(std::int32_t size, const char* operation) {
    // The callers copy the prefix into a four-byte block, so a larger size would overrun it.
    if (size < 1 || size > 4) {
        throw std::invalid_argument(std::string(operation) + ": size must be 1 to 4, got " +
                                    std::to_string(size));
    }
}

std::uint8_t BytesHelper::next_byte() {
    return Next<std::uint8_t>("next_byte");
}
bool BytesHelper::next_bool() {
    return Next<std::uint8_t>("next_bool") != 0;
}
std::int16_t BytesHelper::next_short() {
    return Next<std::int16_t>("next_short");
}
std::uint16_t BytesHelper::next_ushort() {
    return Next<std::uint16_t>("next_ushort");
}
std::int32_t BytesHelper::next_int() {
    return Next<std::int32_t>("next_int");
}
std::uint32_t BytesHelper::next_uint() {
    return Next<std::uint32_t>("next_uint");
}
float BytesHelper::next_float() {
    // The bits are loaded as an integer because the byte swap accepts only integers, then
    // reinterpreted: 0x3F800000 becomes 1.0.
    return std::bit_cast<float>(Next<std::uint32_t>("next_float"));
}
std::int64_t BytesHelper::next_long() {
    return Next<std::int64_t>("next_long");
}

std::vector<std::int32_t> BytesHelper::next_int_array(std::int32_t count) {
    return NextArray<std::int32_t>(count, "next_int_array");
}

std::vector<std::uint32_t> BytesHelper::next_uint_array(std::int32_t count) {
    return NextArray<std::uint32_t>(count, "next_uint_array");
}

std::vector<std::uint16_t> BytesHelper::next_ushort_array(std::int32_t count) {
    return NextArray<std::uint16_t>(count, "next_ushort_array");
}

std::vector<bool> BytesHelper::next_bool_array(std::int32_t count) {
    // Items are read as whole bytes first, since vector<bool> packs its elements and cannot be
    // filled from memory directly. As in next_bool, a byte of 2 also counts as true.
    const std::vector<std::uint8_t> bytes = NextArray<std::uint8_t>(count, "next_bool_array");
    std::vector<bool> values(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        values[i] = bytes[i] != 0;
    }
    return values;
}

std::vector<std::uint8_t> BytesHelper::next_byte_array(std::int32_t count) {
    return NextArray<std::uint8_t>(count, "next_byte_array");
}

std::vector<std::vector<std::uint8_t>> BytesHelper::next_byte_array_2x(std::int32_t column,
                                                                       std::int32_t row) {
    if (column < 0 || row < 0) {
        throw EndOfDataError("next_byte_array_2x: negative count");
    }
    // Both factors are below 2^31, so the 64-bit product cannot wrap. A column of 3 and a row of 2
    // need 6 bytes: the first three form row 0, the next three row 1.
    const std::uint64_t total = static_cast<std::uint64_t>(column) * static_cast<std::uint64_t>(row);
    const std::uint8_t* at = Peek(total, "next_byte_array_2x");
    // Rows of zero columns take no bytes, so a huge row count could still allocate without limit.
    if (column == 0 && static_cast<std::uint64_t>(row) > src->size() - static_cast<std::uint64_t>(index)) {
        throw EndOfDataError("next_byte_array_2x: more empty rows than bytes remain");
    }
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(row));
    for (auto& r : rows) {
        r.assign(at, at + column);
        at += column;
    }
    index += static_cast<std::int32_t>(total);
    return rows;
}

std::string BytesHelper::next_string(std::int32_t size) {
    CheckPrefixSize(size, "next_string");
    const std::uint8_t* at = Peek(static_cast<std::uint64_t>(size), "next_string");
    // Zero filling widens a short prefix: with size 2, the bytes 06 00 load as 6.
    std::uint8_t block[4] = {};
    std::memcpy(block, at, static_cast<std::size_t>(size));
    const std::uint32_t n = byteorder::LoadLe<std::uint32_t>(block);
    // The text can only be checked once index is past the prefix, so the old position is kept and
    // put back if the text is cut short or decoding throws.
    const std::int32_t saved = index;
    index += size;
    try {
        // n counts bytes, not characters: 6 means three UTF-16 units. Peek refuses an n that would
        // take index past INT32_MAX, which keeps the cast below in range.
        const std::uint8_t* text = Peek(n, "next_string");
        index += static_cast<std::int32_t>(n);
        return utf16::DecodeLe({text, n});
    } catch (...) {
        index = saved;
        throw;
    }
}

std::string BytesHelper::next_const_length_string(std::int32_t size) {
    if (size < 0) {
        throw EndOfDataError("next_const_length_string: negative size");
    }
    // The caller gives the length in bytes, so a field of four UTF-16 units needs a size of 8.
    const std::uint8_t* at = Peek(static_cast<std::uint64_t>(size), "next_const_length_string");
    index += size;
    return utf16::DecodeLe({at, static_cast<std::size_t>(size)});
}

std::string BytesHelper::next_ip(std::int32_t size) {
    CheckPrefixSize(size, "next_ip");
    const std::uint8_t* at = Peek(static_cast<std::uint64_t>(size), "next_ip");
    std::uint8_t block[4] = {};
    std::memcpy(block, at, static_cast<std::size_t>(size));
    index += size;
    // The first stored byte lands in the low eight bits and is printed first. With size 2, the
    // bytes 7 and 9 give the parts 7, 9, 0 and 0.
    const std::uint32_t v = byteorder::LoadLe<std::uint32_t>(block);
    return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
           std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v >> 24);
}

} // namespace hall
