// Print: capture of the engine log into "outLog.txt" (header, byte-order mark, size resets, warnings
// never captured, the queue bound, file errors) and the switchable log functions.

#include "core/Print.h"

#include "core/AppConst.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hall::AppConst;
using hall::Print;

// The three bytes of the UTF-8 byte-order mark. Tests cut them off with substr(3) before they
// split a new file into lines, because the mark would otherwise stick to the front of the header.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Print and AppConst keep their settings in static members, so one test's switches and queue would
// leak into the next. The fixture therefore sets them on the way in and puts them back on the way
// out.
class PrintTest : public ::testing::Test {
protected:
    PrintTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests that run at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() /
              ("hall-print-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // A folder left by an earlier process that had the same id would change what InitOnLog
        // finds, so it is removed first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "outLog.txt").string();
        AppConst::OutLogPath = path;
        AppConst::isSaveLog = false;
        AppConst::isShowLog = false;
        Print::EnableLog = false;
        engine::log::SetStderrEnabled(false);
    }
    ~PrintTest() override {
        // Shutdown comes first, while OutLogPath still names this test's file and the folder still
        // exists.
        Print::Shutdown();
        AppConst::isSaveLog = false;
        AppConst::isShowLog = false;
        AppConst::OutLogPath.clear();
        Print::EnableLog = false;
        engine::log::SetStderrEnabled(true);
        // With an error_code, remove_all reports a failure instead of throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Reads in binary so that the mark and the line ends arrive unchanged. A missing file gives an
    // empty string, and substr(3) on that throws, which fails the test.
    std::string File() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces whatever the file held. The temporary stream closes at the end of the statement, so
    // the full size is on disk before Print looks at it.
    void WriteFile(std::size_t size, char fill) const {
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
    }
    // A newline at the end of the text adds no extra line, so "a\nb\n" gives two. The line counts
    // in the tests rely on this.
    static std::vector<std::string> SplitLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Eleven signs at each end make 22, so a length above 22 demands some text between them. The
    // size test also has to come first, because size() - 11 would wrap around on a shorter line.
    static bool IsHeader(const std::string& line) {
        return line.size() > 22 && line.rfind("===========", 0) == 0 &&
               line.compare(line.size() - 11, 11, "===========") == 0;
    }

    fs::path dir;
    std::string path;
};

TEST_F(PrintTest, ANewFileStartsWithTheByteOrderMarkAndTheHeader) {
    Print::InitOnLog();
    const std::string text = File();
    ASSERT_EQ(text.substr(0, 3), kBom);
    auto lines = SplitLines(text.substr(3));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsHeader(lines[0])) << lines[0];
}

TEST_F(PrintTest, StartUpResetsOnlyAFileAboveTenThousandBytes) {
    struct Case {
        std::size_t size;
        bool reset;
    };
    // 10000 bytes stay and 11000 go, so the limit itself still counts as small enough. InitOnLog
    // runs three times here without a Shutdown between the cases.
    for (Case c : {Case{11000, true}, Case{9000, false}, Case{10000, false}}) {
        SCOPED_TRACE(c.size);
        WriteFile(c.size, 'x');
        Print::InitOnLog();
        const std::string text = File();
        if (c.reset) {
            ASSERT_EQ(text.substr(0, 3), kBom);
            auto lines = SplitLines(text.substr(3));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(IsHeader(lines[0]));
        } else {
            ASSERT_EQ(text.substr(0, c.size), std::string(c.size, 'x'));
            // What follows the old bytes is what this start added. The old content has no line
            // end, and the header is expected as the first line of the rest, so it follows the
            // last x directly.
            const std::string appended = text.substr(c.size);
            EXPECT_EQ(appended.find(kBom), std::string::npos); // no mark in the middle of a file
            EXPECT_TRUE(IsHeader(SplitLines(appended).at(0)));
        }
        fs::remove(path);
    }
}

TEST_F(PrintTest, WarningsAreNeverCapturedEverythingElseIs) {
    AppConst::isSaveLog = true;
    Print::InitOnLog();
    engine::log::Info("ordinary line");
    engine::log::Warning("a warning");
    engine::log::Error("an error");
    engine::log::Write(engine::LogType::Assert, "an assert");
    engine::log::Exception("an exception", "trace not stored");
    // One message with a line break becomes two lines in the file. With the header, four plain
    // messages, these two and the one added by hand, that makes the eight lines expected below.
    engine::log::Info("two\nlines");
    Print::AddLogTo("added by hand");
    Print::SaveLog();

    auto lines = SplitLines(File().substr(3));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(IsHeader(lines[0]));
    const std::vector<std::string> expected = {"ordinary line", "an error", "an assert",    "an exception",
                                               "two",           "lines",    "added by hand"};
    // An exact comparison in order also shows that the warning and the exception's trace are
    // absent.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
    EXPECT_EQ(Print::QueuedCount(), 0u);
}

TEST_F(PrintTest, NothingIsCapturedWithBothSwitchesOff) {
    Print::InitOnLog();
    engine::log::Error("not captured");
    EXPECT_FALSE(Print::ReadLog().has_value()); // an empty queue reads as null, not as an empty list
    Print::SaveLog();
    // The header is written even with both switches off, so one line remains and the error is not
    // among them.
    EXPECT_EQ(SplitLines(File().substr(3)).size(), 1u);
}

TEST_F(PrintTest, ShowOnlyKeepsTheNewestTenThousandLines) {
    AppConst::isShowLog = true;
    Print::InitOnLog();
    const std::size_t total = Print::kShowOnlyQueueLimit + 5;
    for (std::size_t i = 0; i < total; ++i)
        Print::AddLog("line " + std::to_string(i), {}, engine::LogType::Log);
    EXPECT_EQ(Print::QueuedCount(), Print::kShowOnlyQueueLimit);
    auto lines = Print::ReadLog();
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->front(), "line 5");
    EXPECT_EQ(lines->back(), "line " + std::to_string(total - 1));
    // ReadLog takes the lines out of the queue. The second half depends on this, since its count
    // has to start from zero.
    EXPECT_EQ(Print::QueuedCount(), 0u);

    // With the file being written each frame the queue is not cut.
    AppConst::isSaveLog = true;
    for (std::size_t i = 0; i < total; ++i)
        Print::AddLog("line", {}, engine::LogType::Log);
    EXPECT_EQ(Print::QueuedCount(), total);
}

TEST_F(PrintTest, ClearLogDeletesOnlyAFileAboveAMillionBytes) {
    AppConst::isShowLog = true;
    Print::AddLog("queued", {}, engine::LogType::Log);
    // 1000001 and 1000000 bytes lie on either side of the limit, so the file must be strictly
    // larger to be deleted. The first call must also empty the queue.
    WriteFile(1000001, 'y');
    Print::ClearLog();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Print::QueuedCount(), 0u);
    WriteFile(1000000, 'y');
    Print::ClearLog();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(PrintTest, AFileThatCannotBeWrittenDropsTheBatchAndIsNotCapturedAgain) {
    // The test does not create this folder, so opening the file fails.
    AppConst::OutLogPath = (dir / "missing-folder" / "outLog.txt").string();
    AppConst::isSaveLog = true;
    std::vector<std::string> errors;
    // The callback holds a reference to the local vector, so it must be removed before the test
    // returns.
    int id = engine::log::AddCallback([&](std::string_view m, std::string_view, engine::LogType t) {
        if (t == engine::LogType::Error)
            errors.emplace_back(m);
    });
    Print::InitOnLog(); // the header cannot be written: reported, not captured
    engine::log::Info("lost line");
    Print::SaveLog();
    // The failure report is itself an error logged while saving is on. If it were queued, each
    // failed save would feed the next one, and the count below would not be zero.
    Print::SaveLog();
    engine::log::RemoveCallback(id);

    EXPECT_EQ(Print::QueuedCount(), 0u);
    ASSERT_EQ(errors.size(), 1u); // one report for the run of failures
    EXPECT_NE(errors[0].find("missing-folder"), std::string::npos) << errors[0];
}

TEST_F(PrintTest, TheSwitchableFunctionsAreSilentUntilEnabled) {
    std::vector<std::string> seen;
    int id = engine::log::AddCallback(
        [&](std::string_view m, std::string_view, engine::LogType) { seen.emplace_back(m); });
    Print::Log("quiet");
    Print::LogError("quiet");
    Print::LogWarning("quiet");
    // MyLog ignores EnableLog, so its line is the only one seen before the switch is turned on.
    Print::MyLog("always");
    Print::EnableLog = true;
    Print::Log("heard");
    Print::LogError("heard", nullptr);
    Print::LogWarning("heard");
    engine::log::RemoveCallback(id);
    EXPECT_EQ(seen, (std::vector<std::string>{"always", "heard", "heard", "heard"}));
}

TEST_F(PrintTest, TheFrameStepFlushesOnceAFrameWhileSaving) {
    engine::Engine engine(std::make_unique<engine::ManualClock>());
    Print::AttachToFrames(engine);
    AppConst::isSaveLog = true;
    Print::InitOnLog();
    engine::log::Info("frame line");
    // No SaveLog call is made here: the step that AttachToFrames added has to write the line
    // during the frame.
    engine.RunFrame();
    EXPECT_EQ(SplitLines(File().substr(3)).back(), "frame line");

    AppConst::isSaveLog = false;
    AppConst::isShowLog = true;
    engine::log::Info("kept in memory");
    // With only isShowLog on, the frame must leave the queue alone, so the line is still waiting
    // afterwards.
    engine.RunFrame();
    EXPECT_EQ(Print::QueuedCount(), 1u);
}

TEST_F(PrintTest, LinesFromOtherThreadsAllReachTheFile) {
    AppConst::isSaveLog = true;
    Print::InitOnLog();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // The thread number is captured by value, because the loop variable changes while the
            // threads run.
            for (int i = 0; i < kLines; ++i)
                engine::log::Info("t" + std::to_string(t) + " " + std::to_string(i));
        });
    // These saves overlap with the writers on purpose, so lines arrive while a batch is being
    // taken and written.
    for (int i = 0; i < 20; ++i)
        Print::SaveLog();
    for (std::thread& thread : threads)
        thread.join();
    // Lines queued after the last overlapping save are still in memory, so one more save is needed
    // once all writers have ended. The total is then 1 + 4 * 200 = 801 lines; their order is not
    // checked.
    Print::SaveLog();
    EXPECT_EQ(SplitLines(File().substr(3)).size(), 1u + kThreads * kLines);
}

} // namespace
