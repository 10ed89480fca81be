#pragma once
// Little-endian loads and stores and byte reversal: the wire order of every packet head, cipher word
// and byte buffer. memcpy keeps unaligned access defined; compilers turn it into single moves.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hall::byteorder {

/// Reverses the bytes of an integer.
template <typename T>
constexpr T Swap(T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(static_cast<U>(__builtin_bswap16(u)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(static_cast<U>(__builtin_bswap32(u)));
    } else {
        static_assert(sizeof(T) == 8);
        return static_cast<T>(static_cast<U>(__builtin_bswap64(u)));
    }
}

/// Converts between host order and little-endian (the same operation both ways).
template <typename T>
constexpr T HostToLittle(T value) {
    if constexpr (std::endian::native == std::endian::little) {
        return value;
    } else {
        return Swap(value);
    }
}

/// Converts between host order and big-endian (the same operation both ways).
template <typename T>
constexpr T HostToBig(T value) {
    if constexpr (std::endian::native == std::endian::big) {
        return value;
    } else {
        return Swap(value);
    }
}

template <typename T>
inline T LoadLe(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof(T));
    return HostToLittle(value);
}

template <typename T>
inline void StoreLe(void* target, T value) {
    value = HostToLittle(value);
    std::memcpy(target, &value, sizeof(T));
}

} // namespace hall::byteorder
