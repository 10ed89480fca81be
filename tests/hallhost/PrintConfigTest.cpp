/*
 * Runs the host with its print-config option set and checks the text it writes to standard output.
 * One helper captures that output and checks the exit code, another picks out the line of one
 * setting, so the tests can compare whole lines made of key, value and source. Together they cover
 * where a value came from, the masking of secret values, one line for each known key, and the exit
 * code for a settings file with an unknown entry.
 */
#include "HostApp.h"
#include "HostOptions.h"
#include "core/HostSettings.h"
#include "support/Files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The options are taken by value, so setting the flag leaves the caller's copy alone. The check is
// EXPECT_EQ because the fatal form cannot be used in a function that returns a value, and because
// the capture must be ended before the next one starts.
std::string PrintConfig(hall::HostOptions options, int expectedExit = hall::kExitClean) {
    options.printConfig = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(hall::RunHost(options), expectedExit);
    return testing::internal::GetCapturedStdout();
}

/// The printed line of `key`, or "".
std::string LineOf(const std::string& out, const std::string& key) {
    // A match counts only at the start of a line: "fps" would be found inside "engine.fps = 12",
    // but the character before it is '.', so the result is "".
    std::size_t at = out.find(key + " = ");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n'))
        return {};
    // Without a final newline find gives npos, and substr then cuts the oversized count to the end
    // of the text.
    return out.substr(at, out.find('\n', at) - at);
}

TEST(PrintConfig, ShowsEachSourceAndNeverASecret) {
    testsupport::ScratchFolder root("hall-print-config-");
    const std::string secret = "s3cr3t-Value-Never-Shown";
    const std::filesystem::path file = root / "host.toml";
    testsupport::WriteFile(file, "[secrets]\nwechat_app_secret = \"" + secret + "\"\nsocial_key = \"" +
                                     secret +
                                     "k\"\n[keys]\nbundle_key = 91\n[net]\nhttp_timeout_seconds = 17\n"
                                     "[engine]\nfps = 30\n");
    hall::HostOptions options;
    options.configFile = file;
    options.fps = 12;
    options.servers = {"http://127.0.0.1:9/"};
    const std::string out = PrintConfig(options);

    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    // The scratch folder's random name may hold any digits: look for the key outside it.
    std::string withoutRoot = out;
    // The path is printed after "# file" on several lines, so the loop goes on until no occurrence
    // is left.
    for (std::size_t at; (at = withoutRoot.find(root.Path().string())) != std::string::npos;)
        withoutRoot.erase(at, root.Path().string().size());
    EXPECT_EQ(withoutRoot.find("91"), std::string::npos) << "the bundle key is a key\n" << out;
    struct Case {
        const char* key;
        std::string line;
    } cases[] = {
        {"secrets.wechat_app_secret", "secrets.wechat_app_secret = (set)    # file " + file.string()},
        {"secrets.des_key", "secrets.des_key = (set)    # default"},
        {"keys.bundle_key", "keys.bundle_key = (set)    # file " + file.string()},
        {"net.http_timeout_seconds", "net.http_timeout_seconds = 17    # file " + file.string()},
        {"net.socket_timeout_ms", "net.socket_timeout_ms = 5000    # default"},
        {"engine.fps", "engine.fps = 12    # command line"},
        {"servers.resource", "servers.resource = [\"http://127.0.0.1:9/\"]    # command line"},
        {"app.name", "app.name = \"QuorvexSlots\"    # default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineOf(out, c.key), c.line) << out;
    // Printing does not run: no data root is made.
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
}

TEST(PrintConfig, EverySettingTheFileAcceptsIsPrinted) {
    const std::string out = PrintConfig({});
    const std::vector<std::string> keys = hall::HostSettingKeys();
    ASSERT_FALSE(keys.empty());
    for (const std::string& key : keys)
        EXPECT_FALSE(LineOf(out, key).empty()) << key << " missing from\n" << out;
    // With each key found above, an equal count of newlines leaves no room for further lines or
    // for values that span two.
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), keys.size()) << out;
}

TEST(PrintConfig, ABadSettingsFileIsStillAUsageError) {
    testsupport::ScratchFolder root("hall-print-config-");
    testsupport::WriteFile(root / "bad.toml", "[net]\nbogus = 1\n");
    hall::HostOptions options;
    options.configFile = root / "bad.toml";
    // Standard error is captured apart from the standard output that PrintConfig captures, which
    // keeps the expected complaint out of the test's own output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PrintConfig(options, hall::kExitUsage), "");
    testing::internal::GetCapturedStderr();
}

} // namespace
