/*
 * Reorders the bytes of integers and floating-point values between host order and a fixed order.
 * Integer overloads pass straight to the byteorder functions; floating-point ones first go through
 * a template that views their bits as an unsigned integer of the same width. No state is kept, and
 * applying a conversion twice gives back the starting value.
 */
#include "gamenet/Converter.h"

#include "gamenet/ByteOrder.h"

#include <bit>

namespace hall {

using namespace byteorder;

namespace {

// The bit_cast keeps the pattern, not the number: 1.0 as a double, 0x3FF0000000000000, comes back
// as 0x000000000000F03F, fit to be stored but not calculated with.
template <typename F, typename Bits>
F SwapFloat(F value) {
    return std::bit_cast<F>(Swap(std::bit_cast<Bits>(value)));
}

template <typename F, typename Bits>
F ToBigFloat(F value) {
    return std::bit_cast<F>(HostToBig(std::bit_cast<Bits>(value)));
}

template <typename F, typename Bits>
F ToLittleFloat(F value) {
    return std::bit_cast<F>(HostToLittle(std::bit_cast<Bits>(value)));
}

} // namespace

// On a little-endian host 0x12345678 becomes 0x78563412.
std::int32_t Converter::GetBigEndian(std::int32_t value) {
    return HostToBig(value);
}
std::uint32_t Converter::GetBigEndian(std::uint32_t value) {
    return HostToBig(value);
}
std::uint16_t Converter::GetBigEndian(std::uint16_t value) {
    return HostToBig(value);
}
std::int64_t Converter::GetBigEndian(std::int64_t value) {
    return HostToBig(value);
}
double Converter::GetBigEndian(double value) {
    return ToBigFloat<double, std::uint64_t>(value);
}
float Converter::GetBigEndian(float value) {
    return ToBigFloat<float, std::uint32_t>(value);
}

std::int32_t Converter::GetLittleEndian(std::int32_t value) {
    return HostToLittle(value);
}
std::uint32_t Converter::GetLittleEndian(std::uint32_t value) {
    return HostToLittle(value);
}
std::uint16_t Converter::GetLittleEndian(std::uint16_t value) {
    return HostToLittle(value);
}
std::int64_t Converter::GetLittleEndian(std::int64_t value) {
    return HostToLittle(value);
}
double Converter::GetLittleEndian(double value) {
    return ToLittleFloat<double, std::uint64_t>(value);
}

std::int32_t Converter::swapByteOrder(std::int32_t value) {
    return Swap(value);
}
std::int64_t Converter::swapByteOrder(std::int64_t value) {
    return Swap(value);
}
std::uint16_t Converter::swapByteOrder(std::uint16_t value) {
    return Swap(value);
}
std::uint32_t Converter::swapByteOrder(std::uint32_t value) {
    return Swap(value);
}
// With no float overload here, a float argument is promoted to double and has eight bytes
// reversed.
double Converter::swapByteOrder(double value) {
    return SwapFloat<double, std::uint64_t>(value);
}

} // namespace hall
