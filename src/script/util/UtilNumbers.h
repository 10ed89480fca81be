#pragma once
// Util's conversions and number helpers: the standard numeric conversions of a script value, rounding
// to two decimals, random numbers, the time, and the digit tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace hall {

/// A script value as the conversions see it: nil, a boolean, a number or a text.
using ConvertInput = std::variant<std::monostate, bool, double, std::string>;

class UtilNumbers {
public:
    /// The standard conversion to a signed 32-bit integer: numbers round half to even, texts are
    /// parsed as integers, booleans give 1 or 0, nil gives 0. Throws std::invalid_argument for a text
    /// that is not an integer and std::out_of_range outside the type's range.
    static std::int32_t Int(const ConvertInput& o);
    /// The same to a signed 64-bit integer.
    static std::int64_t Long(const ConvertInput& o);
    /// o as a float, rounded to 2 decimals (half to even) in double precision.
    static float Float(const ConvertInput& o);
    /// An integer in [min, max); min when max <= min.
    static int Random(int min, int max);
    /// A float in [min, max].
    static float Random(float min, float max);
    /// The part after the last "_", or the whole text.
    static std::string Uid(std::string_view uid);
    /// Milliseconds since 1970-01-01 00:00 UTC.
    static std::int64_t GetTime();
    /// False for the empty text; otherwise true when every character is a numeric character of any
    /// script (decimal digits, letter numbers, other numbers of the Basic Multilingual Plane).
    static bool IsNumeric(std::string_view str);
    /// True when no character lies outside "0"-"9" (so the empty text gives true).
    static bool IsNumber(std::string_view strNumber);
    /// The engine's texture format code of i.
    static int TTextureFormat(int i) { return i; }
};

} // namespace hall
