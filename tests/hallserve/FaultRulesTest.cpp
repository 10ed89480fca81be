/*
 * Checks the fault rules of the development server without any network. Rule text or JSON is
 * parsed into a FaultRule, which can be turned back into either form. A FaultSet then holds the
 * rules, and Take works out which faults apply to one request path and uses up their counts.
 */
#include "hallserve/FaultRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using hall::FaultKind;
using hall::FaultRule;
using hall::ParseFaultRule;

TEST(FaultRules, TextFormRoundTrips) {
    // Written just as ToText prints them, keys in its order and none left at a default, because
    // the comparison is exact.
    const char* texts[] = {"*/files.txt fail status=503 count=2",
                           "lua/* reset count=1",
                           "*.bin stall after=4096 seconds=2.5",
                           "* nolength mode=close",
                           "* nolength mode=chunked",
                           "* throttle rate=2048",
                           "* close after=100 count=3",
                           "a/b corrupt"};
    for (const char* text : texts) {
        FaultRule rule = ParseFaultRule(text);
        EXPECT_EQ(rule.ToText(), text);
        EXPECT_EQ(hall::FaultRuleFromJson(rule.ToJson()).ToText(), text);
    }
    // The defaults for keys left out: a stall starts before the first byte, and a count of -1
    // marks a rule that is not used up.
    FaultRule stall = ParseFaultRule("x stall");
    EXPECT_EQ(stall.kind, FaultKind::Stall);
    EXPECT_EQ(stall.after, 0);
    EXPECT_EQ(stall.count, -1);
}

// Each text breaks one thing, and the reason must name it. The statuses 99 and 600 lie just
// outside the classes 1xx to 5xx.
TEST(FaultRules, BadRulesAreRefusedWithTheirReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"*", "PATTERN KIND"},
        {"* explode", "unknown fault kind"},
        {"* fail status=99", "status"},
        {"* fail status=600", "status"},
        {"* fail count=0", "count"},
        {"* throttle", "rate"},
        {"* stall seconds=-1", "seconds"},
        {"* close after=x", "after"},
        {"* nolength mode=gzip", "mode"},
        {"* fail colour=red", "unknown fault key"},
        {"* fail 503", "key=value"},
    };
    for (const Case& c : cases) {
        try {
            ParseFaultRule(c.text);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test too.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.text << ": " << error.what();
        }
    }
    // An object without a kind, then a value that is no object: both must give the same exception
    // type as bad text.
    EXPECT_THROW(hall::FaultRuleFromJson(nlohmann::json{{"pattern", "*"}}), std::invalid_argument);
    EXPECT_THROW(hall::FaultRuleFromJson(nlohmann::json(3)), std::invalid_argument);
}

TEST(FaultRules, CountsAreUsedUpAndFailuresApplyAlone) {
    hall::FaultSet faults;
    faults.Add(ParseFaultRule("*.bin throttle rate=100"));
    faults.Add(ParseFaultRule("linux/* fail status=404 count=1"));
    faults.Add(ParseFaultRule("*.bin corrupt count=1"));

    // All three rules match this path, but the failure wins alone. The corrupt rule keeps its
    // single use, which the second request then gets.
    auto first = faults.Take("linux/a.bin");
    EXPECT_EQ(first.failStatus, 404);
    EXPECT_EQ(first.throttle, 0) << "a failure answers no body to throttle";
    EXPECT_FALSE(first.corrupt);

    auto second = faults.Take("linux/a.bin");
    EXPECT_FALSE(second.failStatus);
    EXPECT_EQ(second.throttle, 100);
    EXPECT_TRUE(second.corrupt);

    auto third = faults.Take("linux/a.bin");
    EXPECT_EQ(third.throttle, 100);
    EXPECT_FALSE(third.corrupt);
    // Used-up rules leave the list, so only the throttle remains.
    EXPECT_EQ(faults.List().size(), 1u);

    EXPECT_TRUE(faults.Take("linux/files.txt").Empty());
    EXPECT_TRUE(faults.Take("other/files.txt").Empty());
}

} // namespace
