// The update's text formats: lists, configuration fields, the version-list stamp.

#include "update/UpdateText.h"

#include <gtest/gtest.h>

namespace {

using namespace hall::updatetext;

// The blank line in the middle is a lone "\r" until its return is dropped, so the drop has to come
// before the test for emptiness. The last line counts without a line feed.
TEST(UpdateText, ListLinesDropTheCarriageReturnAndSkipEmptyLines) {
    EXPECT_EQ(SplitListLines("a|1\r\n\r\nb|2\n\nc|3"), (std::vector<std::string>{"a|1", "b|2", "c|3"}));
    EXPECT_TRUE(SplitListLines("").empty());
    // The raw split keeps each line as received (the version list's own lines).
    EXPECT_EQ(SplitRawLines("a\r\nb\n"), (std::vector<std::string>{"a\r", "b", ""}));
}

// Blank pieces, such as the one between "|" and "\r\n", trim to nothing and yield no field.
TEST(UpdateText, ConfigFieldsTreatLinesAndBarsAlikeAndTrim) {
    EXPECT_EQ(ConfigFields(" 127.0.0.1:1 |\r\n| host/path \n\n  |x"),
              (std::vector<std::string>{"127.0.0.1:1", "host/path", "x"}));
}

TEST(UpdateText, ProductNumbersAreWholeDecimalIntegers) {
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt("-1"), -1);
    EXPECT_EQ(ParseInt("+7"), 7);
    EXPECT_FALSE(ParseInt("4x"));
    EXPECT_FALSE(ParseInt(""));
    // Eleven digits overflow a 32-bit int, which must give no value, not a wrapped number.
    EXPECT_FALSE(ParseInt("99999999999"));
}

TEST(UpdateText, TheStampWritesMinutesWhereTheMonthWouldBeAndATwelveHourClock) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 15;
    t.tm_min = 7;
    t.tm_sec = 9;
    // Reads 2026, 07 (minutes), 03 (day), 03 (15 h), 07, 09; tm_mon 11 leaves no trace.
    EXPECT_EQ(VersionStamp(t), "20260703030709");
    t.tm_hour = 0;
    // Hour 0 is written as 12, not 00.
    EXPECT_EQ(VersionStamp(t), "20260703120709");
}

} // namespace
