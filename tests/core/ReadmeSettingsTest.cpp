// The README's settings block is a valid settings file holding the compiled-in defaults: a reader who
// copies it gets the behaviour the README describes.

#include "core/HostSettings.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <string>

namespace hall {
namespace {

// Returns the text inside the first toml fence after the Settings heading, or an empty string if
// the heading or either fence is missing. All three searches run before the check: find accepts a
// start beyond the end, and npos + 8 wraps round to 7, so a failed search only yields a position
// that the check then rejects.
std::string ReadmeSettingsBlock() {
    const std::string readme = testsupport::ReadFile(std::string(HALL_SOURCE_DIR) + "/README.md");
    const auto section = readme.find("## Settings");
    const auto start = readme.find("```toml\n", section);
    const auto end = readme.find("```\n", start + 8);
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    // The opening fence with its line break is 8 characters long, so the block starts at start + 8
    // and leaves the fence out.
    return readme.substr(start + 8, end - start - 8);
}

TEST(ReadmeSettings, TheBlockParsesToTheDefaults) {
    const std::string block = ReadmeSettingsBlock();
    ASSERT_FALSE(block.empty()) << "no toml block under '## Settings' in README.md";
    HostSettings parsed;
    // A relative path in the block would come back prefixed with /nowhere, which makes it show up
    // in the comparison of cipherProfile.
    ASSERT_NO_THROW(parsed = ParseHostSettings(block, "README.md", "/nowhere"));
    const HostSettings defaults = DefaultHostSettings();
    EXPECT_EQ(parsed.appName, defaults.appName);
    EXPECT_EQ(parsed.platform, defaults.platform);
    EXPECT_EQ(parsed.resourceServers, defaults.resourceServers);
    EXPECT_EQ(parsed.checkWebUrl, defaults.checkWebUrl);
    EXPECT_EQ(parsed.bundleKey, defaults.bundleKey);
    EXPECT_EQ(parsed.cipherProfile, defaults.cipherProfile);
    EXPECT_EQ(parsed.targetFrameRate, defaults.targetFrameRate);
    EXPECT_EQ(parsed.logFormat, defaults.logFormat);
    EXPECT_EQ(parsed.logLevel, defaults.logLevel);
    EXPECT_EQ(parsed.isShowLog, defaults.isShowLog);
    EXPECT_EQ(parsed.isSaveLog, defaults.isSaveLog);
}

} // namespace
} // namespace hall
