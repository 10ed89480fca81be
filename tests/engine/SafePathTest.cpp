/*
 * Checks the rules that turn a relative name into a path below a base folder. Two suites run
 * tables of names through a looser rule, which lets a "." segment pass, and a stricter one, which
 * refuses it. The last test builds real folders and symbolic links, because the text of a name
 * does not show where a link leads.
 */
#include "engine/SafePath.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

// One row for either suite. The verdict depends on the rule under test: "a/./b" is true in the
// first table and false in the second.
struct NameCase {
    const char* name;
    bool safe;
};

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, FollowsThePathRule) {
    const NameCase& c = GetParam();
    EXPECT_EQ(engine::IsSafeRelativeName(c.name), c.safe) << c.name;
    // ResolveInside has to give a path for exactly those names in the table that the rule accepts.
    EXPECT_EQ(engine::ResolveInside("/data/app", c.name).has_value(), c.safe) << c.name;
}

// Only a segment that is exactly ".." counts as climbing, so "..a/b" passes. "a/.." is refused
// even though it would end at the base itself.
INSTANTIATE_TEST_SUITE_P(Names, SafeName,
                         testing::Values(NameCase{"lua/Main.lua", true}, NameCase{"a.txt", true},
                                         NameCase{"a/./b", true}, NameCase{"..a/b", true},
                                         NameCase{"", false}, NameCase{"/etc/passwd", false},
                                         NameCase{"../x", false}, NameCase{"a/../../x", false},
                                         NameCase{"a/..", false}, NameCase{"a\\b", false},
                                         NameCase{"c:/x", false}, NameCase{"C:x", false}));

TEST(SafePath, ResolvesBelowTheBase) {
    // The base ends in a slash here, which must not be doubled in the result.
    auto p = engine::ResolveInside("/data/app/", "lua/Main.lua");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->string(), "/data/app/lua/Main.lua");
}

class PlainPath : public testing::TestWithParam<NameCase> {};

TEST_P(PlainPath, RefusesEmptyAndDotSegments) {
    const NameCase& c = GetParam();
    EXPECT_EQ(engine::IsPlainRelativePath(c.name), c.safe) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, PlainPath,
                         testing::Values(NameCase{"lua/Main.lua", true}, NameCase{"a", true},
                                         NameCase{"lua//x", false}, NameCase{"lua/", false},
                                         NameCase{"a/./b", false}, NameCase{"./a", false},
                                         NameCase{"../x", false}, NameCase{"", false}));

// A link inside the data directory may lead elsewhere inside it, never out of it.
TEST(SafePath, WritableTargetsDoNotFollowLinksOutOfTheBase) {
    namespace fs = std::filesystem;
    // The random number and the process id keep test runs that share the temporary folder apart.
    std::random_device random;
    fs::path scratch = fs::temp_directory_path() /
                       ("hall-safepath-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::path base = scratch / "data";
    fs::create_directories(base / "lua/inner");
    fs::create_directories(scratch / "outside");
    fs::create_directory_symlink(scratch / "outside", base / "lua/out");
    fs::create_directory_symlink(base / "lua/inner", base / "lua/in");
    // The target does not exist until further down, where it is written just before this link is
    // checked.
    fs::create_symlink(scratch / "outside/file.txt", base / "lua/file.lua");

    // The folder "new" is missing, which is no reason to refuse the name.
    EXPECT_TRUE(engine::ResolveWritableInside(base, "lua/new/x.lua"));
    EXPECT_TRUE(engine::ResolveWritableInside(base, "lua/in/x.lua"));
    EXPECT_FALSE(engine::ResolveWritableInside(base, "lua/out/x.lua"));
    // "deeper" does not exist, so the verdict has to come from the part that does, the link
    // lua/out.
    EXPECT_FALSE(engine::ResolveWritableInside(base, "lua/out/deeper/x.lua"));
    std::ofstream(scratch / "outside/file.txt") << "x";
    EXPECT_FALSE(engine::ResolveWritableInside(base, "lua/file.lua"));
    EXPECT_FALSE(engine::ResolveWritableInside(base, "lua//x.lua"));
    std::error_code ec;
    // The error_code overload reports a failed cleanup without throwing.
    fs::remove_all(scratch, ec);
}

} // namespace
