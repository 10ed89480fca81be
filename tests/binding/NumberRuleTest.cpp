// The one rule for script numbers that become fixed-width integers in the host.

#include "LuaFixture.h"

#include <cmath>
#include <cstdint>
#include <limits>

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

// Turns both results of the check into text, the converted number or the error detail, so that one
// table can hold them. The 3 is a parameter index passed in to see that the error carries it back.
template <class T>
std::string Outcome(double v) {
    try {
        return std::to_string(binding::CheckedInteger<T>(v, 3));
    } catch (const binding::ArgError& e) {
        EXPECT_EQ(e.Index(), 3) << "the error names the parameter";
        return "error: " + e.Detail();
    }
}

TEST(NumberRuleTest, TableOfCases) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string got;
        const char* expected;
    };
    // Conversion cuts toward zero and the range applies to the result, so 7.9 gives 7 and -0.5
    // gives 0 even for an unsigned type. The limits are met from both sides: 2147483647 passes and
    // 2147483648 does not. The literal 9007199254740993 is 2^53 + 1, which a double cannot hold;
    // it is already 9007199254740992 when the function gets it. Likewise 2^63 is exact as a double
    // but one more than int64 can hold.
    const Case cases[] = {
        {Outcome<std::int32_t>(7.9), "7"},
        {Outcome<std::int32_t>(-7.9), "-7"},
        {Outcome<std::int32_t>(2147483647.0), "2147483647"},
        {Outcome<std::int32_t>(2147483648.0), "error: number 2147483648 is outside the range of int32"},
        {Outcome<std::int32_t>(-2147483648.0), "-2147483648"},
        {Outcome<std::int32_t>(-2147483649.0), "error: number -2147483649 is outside the range of int32"},
        {Outcome<std::int32_t>(std::nan("")), "error: int32 expected, got NaN"},
        {Outcome<std::int32_t>(inf), "error: int32 expected, got infinity"},
        {Outcome<std::int32_t>(-inf), "error: int32 expected, got -infinity"},
        {Outcome<std::uint32_t>(4294967295.0), "4294967295"},
        {Outcome<std::uint32_t>(-1.0), "error: number -1 is outside the range of uint32"},
        {Outcome<std::uint32_t>(-0.5), "0"}, // the fraction goes first
        {Outcome<std::uint8_t>(256.0), "error: number 256 is outside the range of uint8"},
        {Outcome<std::int16_t>(-32768.0), "-32768"},
        {Outcome<std::int64_t>(9223372036854775808.0),
         "error: number 9.2233720368547758e+18 is outside the range of int64"},
        {Outcome<std::int64_t>(-9223372036854775808.0), "-9223372036854775808"},
        {Outcome<std::uint64_t>(18446744073709551616.0),
         "error: number 1.8446744073709552e+19 is outside the range of uint64"},
        {Outcome<std::uint64_t>(9007199254740993.0), "9007199254740992"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// The table of cases needs no runtime; these go through bound functions and do.
class NumberRuleScriptTest : public LuaFixture {};

TEST_F(NumberRuleScriptTest, BoundParametersFollowTheRule) {
    Run("b = LuaFramework.Buffer.New()");
    // The object before the colon is not counted, so the value is argument #1. In Lua 0/0 is NaN.
    EXPECT_THAT(ErrorOf("b:WriteInt(0/0)"),
                HasSubstr("bad argument #1 to 'WriteInt' (int32 expected, got NaN)"));
    EXPECT_THAT(ErrorOf("b:WriteInt(math.huge)"),
                HasSubstr("bad argument #1 to 'WriteInt' (int32 expected, got infinity)"));
    // The position counts the script arguments, whatever comes before.
    EXPECT_THAT(ErrorOf("Host.Apply(function(v) return v end, 2^31)"),
                HasSubstr("bad argument #2 to 'Apply' (number 2147483648 is outside the range of int32)"));
}

} // namespace
