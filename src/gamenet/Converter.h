#pragma once
// Converter: byte-order helpers for scripts and records. GetBigEndian/GetLittleEndian convert from host
// order; swapByteOrder reverses unconditionally.

#include <cstdint>

namespace hall {

/// Static byte-order conversions of integers and floating-point values.
class Converter {
public:
    Converter() = delete;

    static std::int32_t GetBigEndian(std::int32_t value);
    static std::uint32_t GetBigEndian(std::uint32_t value);
    static std::uint16_t GetBigEndian(std::uint16_t value);
    static std::int64_t GetBigEndian(std::int64_t value);
    static double GetBigEndian(double value);
    /// Reverses the four bytes of the value's representation on a little-endian host.
    static float GetBigEndian(float value);

    static std::int32_t GetLittleEndian(std::int32_t value);
    static std::uint32_t GetLittleEndian(std::uint32_t value);
    static std::uint16_t GetLittleEndian(std::uint16_t value);
    static std::int64_t GetLittleEndian(std::int64_t value);
    static double GetLittleEndian(double value);

    static std::int32_t swapByteOrder(std::int32_t value);
    static std::int64_t swapByteOrder(std::int64_t value);
    static std::uint16_t swapByteOrder(std::uint16_t value);
    static std::uint32_t swapByteOrder(std::uint32_t value);
    /// Reverses the eight bytes of the value's representation.
    static double swapByteOrder(double value);
};

} // namespace hall
