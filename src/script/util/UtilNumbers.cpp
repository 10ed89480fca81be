#include "script/util/UtilNumbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

namespace hall {

namespace {

/// The numeric characters (categories Nd, Nl, No) of the Basic Multilingual Plane.
constexpr std::array<std::pair<char32_t, char32_t>, 67> kNumericRanges{{
    {0x0030, 0x0039}, {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}, {0x0660, 0x0669},
    {0x06F0, 0x06F9}, {0x07C0, 0x07C9}, {0x0966, 0x096F}, {0x09E6, 0x09EF}, {0x09F4, 0x09F9},
    {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0B72, 0x0B77}, {0x0BE6, 0x0BF2},
    {0x0C66, 0x0C6F}, {0x0C78, 0x0C7E}, {0x0CE6, 0x0CEF}, {0x0D58, 0x0D5E}, {0x0D66, 0x0D78},
    {0x0DE6, 0x0DEF}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F33}, {0x1040, 0x1049},
    {0x1090, 0x1099}, {0x1369, 0x137C}, {0x16EE, 0x16F0}, {0x17E0, 0x17E9}, {0x17F0, 0x17F9},
    {0x1810, 0x1819}, {0x1946, 0x194F}, {0x19D0, 0x19DA}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99},
    {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0x2070, 0x2070},
    {0x2074, 0x2079}, {0x2080, 0x2089}, {0x2150, 0x2182}, {0x2185, 0x2189}, {0x2460, 0x249B},
    {0x24EA, 0x24FF}, {0x2776, 0x2793}, {0x2CFD, 0x2CFD}, {0x3007, 0x3007}, {0x3021, 0x3029},
    {0x3038, 0x303A}, {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F}, {0x3251, 0x325F},
    {0x3280, 0x3289}, {0x32B1, 0x32BF}, {0xA620, 0xA629}, {0xA6E6, 0xA6EF}, {0xA830, 0xA835},
    {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59},
    {0xABF0, 0xABF9}, {0xFF10, 0xFF19},
}};

// The binary search finds the first range that starts after c, so only the range before it can
// hold c, and its end decides. For 0x0665 the search stops at 0x06F0 and the range before, 0x0660
// to 0x0669, holds it. This needs the table to stay ascending and free of overlaps.
bool IsNumericChar(char32_t c) {
    auto it = std::upper_bound(kNumericRanges.begin(), kNumericRanges.end(), c,
                               [](char32_t v, const auto& range) { return v < range.first; });
    return it != kNumericRanges.begin() && c <= std::prev(it)->second;
}

/// The next code point of UTF-8 text; a malformed sequence reads as one byte of value 0xFFFFFFFF,
/// which no numeric range holds.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The high bits of the lead byte give the number of continuation bytes; a stray continuation
    // byte, or a lead of 0xF8 and above, gives -1.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFFFFFF;
    }
    // The mask keeps the payload bits of the lead byte. For the bytes D9 A5, extra is 1, 0xD9 &
    // 0x1F is 0x19, and shifting by 6 and adding 0x25 gives 0x0665.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // The size test comes first so that a sequence cut off by the end of the text is not read
        // past it. Only the lead byte is consumed on failure, so i still advances and the next
        // call starts at the byte after it.
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

std::string Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Instantiated for signed types, as the range test negates the minimum of I. The alternatives are
// tested in turn, so the final std::get can only meet a string.
template <class I>
I ConvertTo(const ConvertInput& o, const char* typeName) {
    if (std::holds_alternative<std::monostate>(o))
        return 0;
    if (const bool* b = std::get_if<bool>(&o))
        return *b ? 1 : 0;
    if (const double* d = std::get_if<double>(&o)) {
        if (!std::isfinite(*d))
            throw std::out_of_range(std::string("value was either too large or too small for ") + typeName);
        // The standard conversion of a fraction rounds half to even.
        const double rounded = std::nearbyint(*d);
        // The upper bound is minus the minimum because that power of two is exact as a double,
        // while the 64-bit maximum would round up to it. For Int32, 2147483647.4 rounds to
        // 2147483647 and passes; 2147483647.5 rounds to 2147483648 and throws.
        if (rounded < static_cast<double>(std::numeric_limits<I>::min()) ||
            rounded >= -static_cast<double>(std::numeric_limits<I>::min()))
            throw std::out_of_range(std::string("value was either too large or too small for ") + typeName);
        return static_cast<I>(rounded);
    }
    std::string text = Trimmed(std::get<std::string>(o));
    std::string_view digits = text;
    // std::from_chars accepts a leading minus but no plus, so the plus is removed here.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    I value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range(std::string("value was either too large or too small for ") + typeName);
    // std::from_chars stops at the first character it cannot use, so the end must be compared too:
    // "12abc" and "3.7" both throw, although the number 3.7 converts to 4.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("input string was not in a correct format");
    return value;
}

double ToDouble(const ConvertInput& o) {
    if (std::holds_alternative<std::monostate>(o))
        return 0;
    if (const bool* b = std::get_if<bool>(&o))
        return *b ? 1 : 0;
    if (const double* d = std::get_if<double>(&o))
        return *d;
    const std::string text = Trimmed(std::get<std::string>(o));
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("input string was not in a correct format");
    return value;
}

// Hands out the shared generator with its mutex held through the caller's lock. The caller must
// keep that lock alive until it has finished drawing, because a draw changes the generator's
// state.
std::mt19937& Generator(std::unique_lock<std::mutex>& lock) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    lock = std::unique_lock(mutex);
    return generator;
}

} // namespace

std::int32_t UtilNumbers::Int(const ConvertInput& o) {
    return ConvertTo<std::int32_t>(o, "an Int32");
}

std::int64_t UtilNumbers::Long(const ConvertInput& o) {
    return ConvertTo<std::int64_t>(o, "an Int64");
}

float UtilNumbers::Float(const ConvertInput& o) {
    // The value is narrowed to float before rounding, so the float's own precision decides which
    // way a near-tie goes. Exact ties go to the even hundredth: 0.125 gives 0.12 and 0.375 gives
    // 0.38.
    const double value = static_cast<double>(static_cast<float>(ToDouble(o)));
    if (!std::isfinite(value))
        return static_cast<float>(value);
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<float>(std::nearbyint(value * 100.0) / 100.0);
}

int UtilNumbers::Random(int min, int max) {
    if (max <= min)
        return min;
    std::unique_lock<std::mutex> lock;
    // The distribution includes both ends, hence max - 1, which cannot overflow because max is
    // greater than min here. Random(1, 4) gives 1, 2 or 3.
    return std::uniform_int_distribution<int>(min, max - 1)(Generator(lock));
}

float UtilNumbers::Random(float min, float max) {
    // Written as a negated comparison so that a NaN bound also returns min instead of reaching the
    // distribution.
    if (!(max > min))
        return min;
    std::unique_lock<std::mutex> lock;
    const float value = std::uniform_real_distribution<float>(min, max)(Generator(lock));
    // Rounding inside the distribution can yield a value at the upper end, so the result is capped
    // at max.
    return std::min(value, max);
}

std::string UtilNumbers::Uid(std::string_view uid) {
    // "a_b_7" gives "7", and a text that ends in "_" gives the empty text.
    const std::size_t last = uid.rfind('_');
    return std::string(last == std::string_view::npos ? uid : uid.substr(last + 1));
}

std::int64_t UtilNumbers::GetTime() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool UtilNumbers::IsNumeric(std::string_view str) {
    if (str.empty())
        return false;
    for (std::size_t i = 0; i < str.size();) {
        // Characters beyond the Basic Multilingual Plane are two text units, neither of them numeric.
        if (!IsNumericChar(NextCodePoint(str, i)))
            return false;
    }
    return true;
}

bool UtilNumbers::IsNumber(std::string_view strNumber) {
    return std::all_of(strNumber.begin(), strNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace hall
