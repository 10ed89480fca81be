/*
 * Checks the TOML settings reader: the built-in defaults, how values from a file replace them, and
 * the error raised for a bad file. ParseHostSettings takes the text, a name to use in messages
 * and, optionally, the directory against which relative paths are resolved. Bad inputs share one
 * parameterised test, which compares the file and line at the start of the message and a part of
 * its text.
 */
#include "core/HostSettings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using hall::ParseHostSettings;
using hall::SettingsError;

TEST(HostSettings, DefaultsPointAtLoopbackWithTheCheckOff) {
    hall::HostSettings s = hall::DefaultHostSettings();
    ASSERT_EQ(s.resourceServers.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that leaves the port open.
    EXPECT_EQ(s.resourceServers[0].rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_TRUE(s.checkWebUrl.empty());
    // Only lengths are compared for these four, so a failing check prints a number and not the
    // value.
    EXPECT_EQ(s.resPathEncipherment.size(), 21u);
    EXPECT_EQ(s.socialKey.size(), 24u);
    EXPECT_EQ(s.weChatAppId.size(), 18u);
    EXPECT_EQ(s.weChatAppSecret.size(), 32u);
}

TEST(HostSettings, FileValuesOverrideDefaultsAndRelativePathsFollowTheFile) {
    hall::HostSettings s = ParseHostSettings(R"(
[app]
name = "Demo"
platform = "android"
[servers]
resource = ["http://127.0.0.1:9/", "http://127.0.0.1:10/"]
[keys]
bundle_key = 0x3C
cipher_profile = "cipher.json"
[engine]
fps = 0
)",
                                             "demo.toml", "/etc/hall");
    EXPECT_EQ(s.appName, "Demo");
    EXPECT_EQ(s.platform, "android");
    EXPECT_EQ(s.resourceServers.size(), 2u);
    // The hexadecimal form is accepted; 0x3C is 60, inside the allowed range of 0 to 255.
    EXPECT_EQ(s.bundleKey, 0x3C);
    EXPECT_EQ(s.cipherProfile, "/etc/hall/cipher.json");
    // Zero is a value of its own here and must not be taken for a missing setting.
    EXPECT_EQ(s.targetFrameRate, 0);
    EXPECT_EQ(s.frameworkVersion, "1.0.0"); // untouched default
}

TEST(HostSettings, PublicKeysAreOneTextOrAListAndTheSigningKeyFileFollowsTheFile) {
    // The prefix is followed by 64 hexadecimal digits, which stand for 32 bytes. The second key
    // uses capitals and has to come back with its case unchanged.
    const std::string a = "ed25519:" + std::string(64, 'a');
    const std::string b = "ed25519:" + std::string(64, 'B');
    hall::HostSettings one = ParseHostSettings("[update]\npublic_key = \"" + a + "\"\n", "one.toml");
    EXPECT_EQ(one.updatePublicKeys, std::vector<std::string>{a});
    hall::HostSettings two = ParseHostSettings("[update]\npublic_key = [\"" + a + "\", \"" + b +
                                                   "\"]\n[sign]\nkey_file = \"k/release.key\"\n",
                                               "two.toml", "/etc/hall");
    EXPECT_EQ(two.updatePublicKeys, (std::vector<std::string>{a, b}));
    EXPECT_EQ(two.signKeyFile, "/etc/hall/k/release.key");
    // An empty key list is accepted, whereas an empty list of resource servers is refused in the
    // cases below.
    EXPECT_TRUE(ParseHostSettings("[update]\npublic_key = []\n", "none.toml").updatePublicKeys.empty());
}

struct BadCase {
    const char* text;
    const char* where;   // file:line prefix of the message
    const char* message; // part of the message
};

class BadSettings : public testing::TestWithParam<BadCase> {};

TEST_P(BadSettings, NameTheFileAndLine) {
    const BadCase& c = GetParam();
    try {
        ParseHostSettings(c.text, "host.toml");
        FAIL() << "accepted: " << c.text;
    } catch (const SettingsError& e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind(c.where, 0), 0u) << what;
        EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    testing::Values(BadCase{"[app]\nname = \n", "host.toml:2:", ""},
                    BadCase{"[app]\nnmae = \"x\"\n", "host.toml:2:", "unknown setting 'nmae' in [app]"},
                    BadCase{"[apps]\n", "host.toml:1:", "unknown section [apps]"},
                    BadCase{"\n[keys]\nbundle_key = 300\n", "host.toml:3:", "between 0 and 255"},
                    BadCase{"[app]\nplatform = \"amiga\"\n", "host.toml:2:", "linux, android"},
                    BadCase{"[servers]\nresource = []\n", "host.toml:2:", "non-empty list"},
                    BadCase{"[engine]\nfps = \"60\"\n", "host.toml:2:", "whole number"},
                    BadCase{"[engine]\nfps = 6e82\n", "host.toml:2:", "between"},
                    BadCase{"[engine]\nfps = -6e82\n", "host.toml:2:", "between"},
                    BadCase{"[update]\npublic_key = \"ed25519:abc\"\n",
                            "host.toml:2:", "64 hexadecimal digits"},
                    BadCase{"[update]\npublic_key = [7]\n", "host.toml:2:", "must be a text"}));

TEST(HostSettings, MissingFileIsNamed) {
    try {
        // A file that cannot be read raises the same exception type as a bad setting, so a caller
        // needs only one handler.
        hall::LoadHostSettings("/nonexistent/host.toml");
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/host.toml"), std::string::npos);
    }
}

} // namespace
