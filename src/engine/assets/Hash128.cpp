/*
 * Converts a 16-byte hash to and from hexadecimal text, high half of each byte first.
 */
#include "engine/assets/Hash128.h"

#include "engine/HexDigit.h"

namespace engine {

std::string Hash128::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (std::uint8_t b : bytes) {
        // 0xAB gives 'a' from the high four bits, then 'b' from the low four.
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

bool Hash128::IsZero() const {
    for (std::uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

std::optional<Hash128> Hash128::Parse(std::string_view text) {
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    Hash128 hash;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int v = engine::HexDigitValue(text[i]);
        if (v < 0)
            return std::nullopt;
        // OR-ing works because the bytes start at zero: "abc" gives 0xAB, then 0xC0.
        hash.bytes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? v << 4 : v);
    }
    return hash;
}

} // namespace engine
