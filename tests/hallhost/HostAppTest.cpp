/*
 * Checks the host's command line and whole host runs from the outside: parse results, exit codes,
 * log lines and files written. The option tests pass argument lists through Parse. The run tests
 * build a HostOptions by hand, put scripts or settings under a temporary root, call RunHost in
 * this process and compare its exit code with the captured stderr or log. Log callbacks are added
 * before a run and removed after it, because they write into local variables of the test.
 */
#include "HostApp.h"

#include "HostOptions.h"
#include "engine/Application.h"
#include "engine/Log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes args by value because argv needs writable char pointers into strings that live through the
// call. The program name goes in before any pointer is taken, since an insert can move the
// strings. The result is empty when parsing succeeded and an exit code when the host should stop.
std::optional<int> Parse(std::vector<std::string> args, hall::HostOptions& options) {
    args.insert(args.begin(), "hallhost");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return hall::ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options);
}

TEST(HostOptions, BadFlagsAreUsageErrors) {
    // Only the first row spells out its type; the loop deduces the element type from it and
    // converts the other rows. The next test accepts -q alone, so the rows that start with it fail
    // because of the second flag.
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                          {"--fps", "-1"},
                                          {"--platform", "amiga"},
                                          {"--log-format", "xml"},
                                          {"--frames", "0"},
                                          {"--audio", "out.mp3"},
                                          {"--log-level", "debug"},
                                          {"-q", "-v"},
                                          {"-q", "--log-level", "info"}}) {
        // Fresh options for each row, so that a value set by one bad command line cannot affect
        // the next.
        hall::HostOptions options;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Parse(args, options), std::optional<int>(hall::kExitUsage)) << args[0];
        // Reading the captured text also ends the capture, which has to happen before the next row
        // starts one: gtest allows one stderr capture at a time.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("hallhost: "), std::string::npos);
    }
}

TEST(HostOptions, QuietVerboseAndLogLevelSetTheLeastLevel) {
    struct Case {
        std::vector<std::string> args;
        // Empty means that no flag chose a level, which differs from any named level.
        std::optional<std::string> level;
    } cases[] = {{{}, std::nullopt},
                 {{"-q"}, "error"},
                 {{"--verbose"}, "info"},
                 {{"--log-level", "warning"}, "warning"}};
    for (const Case& c : cases) {
        hall::HostOptions options;
        EXPECT_EQ(Parse(c.args, options), std::nullopt);
        // The first row has no arguments, so args[0] may be read only after the empty check.
        EXPECT_EQ(options.logLevel, c.level) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(HostOptions, RepeatedServersMakeTheList) {
    hall::HostOptions options;
    EXPECT_EQ(Parse({"--server", "http://127.0.0.1:1/", "--server", "http://127.0.0.1:2/", "--frames", "3"},
                    options),
              std::nullopt);
    // Comparing whole vectors checks the order as well: servers stay in the order in which they
    // were given.
    EXPECT_EQ(options.servers, (std::vector<std::string>{"http://127.0.0.1:1/", "http://127.0.0.1:2/"}));
    EXPECT_EQ(options.frames, 3);
}

// Gives each test an empty root folder and deletes it afterwards. The process id in the name keeps
// test processes that run side by side apart; tests within one process share the name, so they
// rely on TearDown having removed the previous files.
class HostRun : public testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() / ("hall-host-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override {
        engine::Application::ResetToDefaults();
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path m_root;
};

TEST_F(HostRun, SettingsErrorNamesTheFileAndLine) {
    std::filesystem::path config = m_root / "host.toml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // RunHost reads it. The unknown key is on the third line, hence the ":3:" expected below.
    std::ofstream(config) << "[app]\nname = \"x\"\nbogus = 1\n";
    hall::HostOptions options;
    options.configFile = config;
    testing::internal::CaptureStderr();
    EXPECT_EQ(hall::RunHost(options), hall::kExitUsage);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(config.string() + ":3:"), std::string::npos) << err;
}

// A content source is not an app folder: the start-up runs, then the first run finds no packaged list
// to extract and the run ends as a failure instead of waiting for ever.
TEST_F(HostRun, AContentSourceStartsUpThenFailsForWantOfPackagedFiles) {
    std::vector<std::string> lines;
    int id = engine::log::AddCallback(
        [&](std::string_view msg, std::string_view, engine::LogType) { lines.emplace_back(msg); });
    hall::HostOptions options;
    options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
    options.dataRoot = m_root / "data";
    options.frames = 30;
    options.fps = 0;
    EXPECT_EQ(hall::RunHost(options), hall::kExitFailure);
    engine::log::RemoveCallback(id);
    // This looks for a whole message, while the check below accepts the text anywhere within a
    // line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "StartUpCommand StartUp-------->>>>>"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("the scripts never started") != std::string::npos;
    }));
}

// One script and its expected outcome. The pointers refer to string literals, so copying a case is
// harmless.
struct ScriptCase {
    const char* main;
    int exitCode;
    const char* expectedLine; // a log line that must appear
};

class HostScripts : public HostRun, public testing::WithParamInterface<ScriptCase> {};

// Without hot update the scripts start from the data directory: Main.lua runs and Main is called;
// a script error ends the run with the script-error code after logging "file:line: message".
TEST_P(HostScripts, StartFromTheDataDirectory) {
    const ScriptCase& c = GetParam();
    std::filesystem::path lua = m_root / "data" / "quorvexslots" / "lua";
    std::filesystem::create_directories(lua);
    std::ofstream(lua / "Main.lua") << c.main;
    std::vector<std::string> lines;
    int id = engine::log::AddCallback([&](std::string_view msg, std::string_view trace, engine::LogType) {
        // Message and trace are joined so that expectedLine may match in either one, such as
        // "stack traceback" in the error('boom') case.
        lines.emplace_back(std::string(msg) + "\n" + std::string(trace));
    });
    hall::HostOptions options;
    options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
    options.dataRoot = m_root / "data";
    options.noUpdate = true;
    options.frames = 5;
    options.fps = 0;
    EXPECT_EQ(hall::RunHost(options), c.exitCode);
    engine::log::RemoveCallback(id);
    bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(c.expectedLine) != std::string::npos;
    });
    EXPECT_TRUE(found) << c.expectedLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostScripts,
    testing::Values(ScriptCase{"function Main() print('main ran') end\n", hall::kExitClean, "main ran"},
                    ScriptCase{"function Main()\n  local x = nil\n  return x.field\nend\n",
                               hall::kExitScriptError, "Main.lua:3: attempt to index local 'x'"},
                    ScriptCase{"function Main() error('boom') end\n", hall::kExitScriptError,
                               "stack traceback"}));

// --exit-when-started: 0 in the frame OnInitOK ran (long before the frame limit), 1 when the run
// ends before the scripts start.
TEST_F(HostRun, ExitWhenStartedTellsWhetherTheScriptsStarted) {
    std::filesystem::path lua = m_root / "data" / "quorvexslots" / "lua";
    std::filesystem::create_directories(lua / "Logic");
    std::ofstream(lua / "Main.lua") << "function Main() end\n";
    // Main is empty here, so "on init ok" can be logged only if this file is loaded and OnInitOK
    // is called from outside both scripts.
    std::ofstream(lua / "Logic/GameManager.lua")
        << "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('on init ok') end\n";
    std::vector<std::string> lines;
    int id = engine::log::AddCallback(
        [&](std::string_view msg, std::string_view, engine::LogType) { lines.emplace_back(msg); });
    hall::HostOptions options;
    options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
    options.dataRoot = m_root / "data";
    options.noUpdate = true;
    options.exitWhenStarted = true;
    // Other tests here also exit cleanly when they reach their frame limit, so the exit code alone
    // proves little; the "exiting" line checked below shows why the run ended.
    options.frames = 1000000;
    options.fps = 0;
    EXPECT_EQ(hall::RunHost(options), hall::kExitClean);
    auto initOk = std::find(lines.begin(), lines.end(), "on init ok");
    auto exiting = std::find(lines.begin(), lines.end(), "hallhost: the scripts started; exiting");
    // A missing "on init ok" gives end(), which is not less than any iterator, so this checks that
    // the line exists as well as its place before the exit line.
    EXPECT_LT(initOk, exiting);
    EXPECT_NE(exiting, lines.end());

    // A fresh data root and no packaged files: the scripts never start, and no start is claimed.
    options.dataRoot = m_root / "fresh";
    options.noUpdate = false;
    options.frames = 2;
    EXPECT_EQ(hall::RunHost(options), hall::kExitFailure);
    engine::log::RemoveCallback(id);
    // The callback stayed registered for both runs and lines was not cleared, so a count of one
    // means that the first run logged it and the second did not.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hallhost: the scripts started; exiting"), 1);
}

// The headless SDK plays a script: switch 0 on at start-up, a watched advert for the script, and
// every call written to the SDK log.
TEST_F(HostRun, TheSdkScriptAnswersAndTheSdkLogRecordsEveryCall) {
    std::filesystem::path lua = m_root / "data" / "quorvexslots" / "lua";
    std::filesystem::create_directories(lua);
    std::ofstream(lua / "Main.lua")
        << "function Main()\n"
           "  SDKTool.Instance:onShowRewardedAd(7, function(r) print('reward ' .. "
           "tostring(r)) end, function() print('ad failed') end, false)\n"
           "end\n";
    // The "watched" reward makes the script's callback receive true, which it prints as "reward
    // true"; the switch entry is what the start-up log line is checked for.
    std::ofstream(m_root / "ads.toml") << "rewards = [\"watched\"]\n[[switch]]\ntype = 0\nresult = true\n";
    std::vector<std::string> lines;
    int id = engine::log::AddCallback(
        [&](std::string_view msg, std::string_view, engine::LogType) { lines.emplace_back(msg); });
    hall::HostOptions options;
    options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
    options.dataRoot = m_root / "data";
    options.noUpdate = true;
    options.frames = 5;
    options.fps = 0;
    options.sdkScript = m_root / "ads.toml";
    options.sdkLog = m_root / "sdk.jsonl";
    EXPECT_EQ(hall::RunHost(options), hall::kExitClean);
    engine::log::RemoveCallback(id);
    auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("开启网赚模式"));
    EXPECT_TRUE(has("reward true"));
    EXPECT_FALSE(has("ad failed"));
    std::ifstream log(m_root / "sdk.jsonl");
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The quotes are part of each search text, so a longer name that merely contains one of these
    // does not match.
    for (const char* call :
         {"\"Initialize\"", "\"ListenFeatureSwitches\"", "\"ShowRewardedAd\"", "\"reward\""})
        EXPECT_NE(text.find(call), std::string::npos) << call << " in\n" << text;
}

TEST_F(HostRun, ABadSdkScriptIsAUsageErrorNamingTheLine) {
    std::ofstream(m_root / "ads.toml") << "rewards = [\"watched\"]\nspeed = 2\n";
    hall::HostOptions options;
    options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
    options.dataRoot = m_root / "data";
    options.frames = 1;
    options.sdkScript = m_root / "ads.toml";
    testing::internal::CaptureStderr();
    EXPECT_EQ(hall::RunHost(options), hall::kExitUsage);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ads.toml:2:"), std::string::npos) << err;
}

TEST_F(HostRun, MissingFirstSceneIsAFailure) {
    hall::HostOptions options;
    // SetUp leaves this folder empty, so there is no scene to load. The result is a run failure,
    // not a usage error.
    options.contentDir = m_root;
    options.dataRoot = m_root / "data";
    options.frames = 1;
    EXPECT_EQ(hall::RunHost(options), hall::kExitFailure);
}

} // namespace

namespace {

// Hosts run one after another in one process (tools, tests): the second starts its scripts too.
TEST_F(HostRun, ASecondHostInTheSameProcessStartsItsScriptsToo) {
    std::filesystem::path lua = m_root / "data" / "quorvexslots" / "lua";
    std::filesystem::create_directories(lua);
    std::ofstream(lua / "Main.lua") << "function Main() print('main ran') end\n";
    // Both runs share one data root, and the test resets nothing between them, as TearDown comes
    // only after the loop. The counter and callback are new for each run, so exactly 1 rules out
    // both a second host that never calls Main and one that calls it twice.
    for (int run = 1; run <= 2; ++run) {
        int mainRuns = 0;
        int id = engine::log::AddCallback([&](std::string_view msg, std::string_view, engine::LogType) {
            mainRuns += msg == "main ran" ? 1 : 0;
        });
        hall::HostOptions options;
        options.contentDir = std::filesystem::path(HALL_SOURCE_DIR) / "content" / "demo";
        options.dataRoot = m_root / "data";
        options.noUpdate = true;
        options.frames = 3;
        options.fps = 0;
        EXPECT_EQ(hall::RunHost(options), hall::kExitClean) << "run " << run;
        engine::log::RemoveCallback(id);
        EXPECT_EQ(mainRuns, 1) << "run " << run;
    }
}

} // namespace
