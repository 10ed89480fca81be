#include "engine/SafePath.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    bool safe;
};

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, FollowsThePathRule) {
    const NameCase& c = GetParam();
    EXPECT_EQ(engine::IsSafeRelativeName(c.name), c.safe) << c.name;
    EXPECT_EQ(engine::ResolveInside("/data/app", c.name).has_value(), c.safe) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, SafeName,
                         testing::Values(NameCase{"lua/Main.lua", true}, NameCase{"a.txt", true},
                                         NameCase{"a/./b", true}, NameCase{"..a/b", true},
                                         NameCase{"", false}, NameCase{"/etc/passwd", false},
                                         NameCase{"../x", false}, NameCase{"a/../../x", false},
                                         NameCase{"a/..", false}, NameCase{"a\\b", false},
                                         NameCase{"c:/x", false}, NameCase{"C:x", false}));

TEST(SafePath, ResolvesBelowTheBase) {
    auto p = engine::ResolveInside("/data/app/", "lua/Main.lua");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->string(), "/data/app/lua/Main.lua");
}

} // namespace
