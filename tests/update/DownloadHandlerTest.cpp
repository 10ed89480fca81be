/*
 * Runs real downloads from a local test server through the worker's event queue and judges them
 * from three sides: the reports the callback saw, the requests the server logged and the files
 * left on disk. A case serves a file with optional fault rules, queues its download, blocks until
 * a report other than progress arrives, and then compares. Reports are stored behind a mutex and
 * read as copies, so the test thread can look at them while a transfer still runs. The cases share
 * one set of rules: the fourth failed attempt in a row gives up, a stall restarts without counting
 * as a failure, and bytes that miss their digest are not installed.
 */
#include "update/DownloadHandler.h"

#include "UpdateFixture.h"
#include "engine/Md5.h"
#include "engine/web/WebService.h"
#include "hallserve/TestHttpServer.h"
#include "script/timers/ThreadManager.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using hall::DownloadHandler;
using hall::NotiData;
using hall::ThreadEvent;
using updatetest::WaitFor;
using namespace std::chrono_literals;

/// Short, so that a retry (started by the stall check) comes quickly.
constexpr auto kRetryStallLimit = 150ms;
/// For cases that must see no restart even on a slow, loaded machine.
constexpr auto kPatientStallLimit = 2000ms;

// The same seed gives the same bytes, and a shorter result is a prefix of a longer one, so tests
// can rebuild the expected content at will. The i / 251 term shifts the pattern; without it the
// bytes would repeat every 256 positions and a misplaced block could go unnoticed. With seed 7,
// byte 0 is 7 and byte 1 is 138.
std::string Bytes(std::size_t size, int seed = 7) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xff);
    return bytes;
}

/// One report as the completion callback saw it.
struct Report {
    std::string name;
    std::int64_t received = -1;
    // In a progress report -1 is also a real value: the total stays -1 while the server has
    // announced no length.
    std::int64_t total = -1;
    int percentage = -1;
    std::string speed;
    std::string text; // path of "UpdateDownload"
    std::vector<std::string> failure;
};

class DownloadTest : public updatetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The worker needs the engine and host that the base SetUp creates, and UseStallLimit
        // needs the worker, so this order is fixed.
        m_worker = m_host->AddComponent<hall::ThreadManager>();
        UseStallLimit(kRetryStallLimit);
        Frame(); // starts the worker
        m_tree = m_scratch.Path() / "tree";
        m_data = m_scratch.Path() / "data";
    }
    void TearDown() override {
        // The engine first: its web service closes the kept-alive connections the server would wait for.
        m_engine.reset();
        m_server.reset();
        EngineFixture::TearDown();
    }
    // Replaces the handler as a whole, because the limit is passed in at construction. A test that
    // wants another limit calls this before its first download, so that no transfer is running on
    // the handler being replaced.
    void UseStallLimit(std::chrono::milliseconds limit) {
        DownloadHandler::Options options;
        options.stallLimit = limit;
        // Kept because Settle derives its waiting time from it.
        m_stallLimit = limit;
        m_handler = std::make_shared<DownloadHandler>(m_engine->Web(), options);
        m_worker->SetDownloadHandler(m_handler);
    }

    // The first call creates the server with its fault rules; later calls add theirs to the
    // running server, so the request log and the earlier rules live on through a test with several
    // files. Rules name the file they apply to.
    void Serve(const std::string& name, const std::string& bytes,
               const std::vector<std::string>& faults = {}) {
        updatetest::WriteFile(m_tree / name, bytes);
        if (!m_server)
            m_server = std::make_unique<hall::TestHttpServer>(m_tree, faults);
        else
            for (const std::string& rule : faults)
                m_server->Faults().Add(hall::ParseFaultRule(rule));
    }

    /// Queues the download of `name` (with its digest in the query) and waits for its final report.
    void Download(const std::string& name, const std::string& digest) {
        // Needs an earlier Serve, since the server does not exist before it. The digest in the
        // query is what the handler later checks the bytes against.
        std::string url = m_server->Url(name) + "?v=" + digest;
        m_worker->AddEvent(ThreadEvent{"UpdateDownload", {url, Local(name)}},
                           [this](const NotiData& data) { Record(data); });
        std::size_t before = Finals();
        // A fatal assertion leaves only this helper, not the test that called it, so after a
        // timeout the checks of the test still run and may fail as well.
        ASSERT_TRUE(WaitFor([&] { return Finals() > before; })) << "no final report for " << name;
    }
    /// Waits longer than a stall limit: a wrong restart or a late report would show in that time.
    void Settle() {
        // The 150 ms limit gives a sleep of 250 ms; from a limit of 300 ms upwards the sleep is
        // held at 400 ms.
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(m_stallLimit + 100ms, 400ms));
    }

    std::string Local(const std::string& name) const { return (m_data / name).string(); }
    // Returns a copy made under the lock, so a caller can walk through it while new reports
    // arrive. Two calls may therefore give lists of different length.
    std::vector<Report> Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const Report& r : Reports())
            names.push_back(r.name);
        return names;
    }
    std::size_t Count(const std::string& name) {
        std::size_t n = 0;
        for (const Report& r : Reports())
            n += r.name == name;
        return n;
    }
    std::size_t Requests(const std::string& name) {
        std::size_t n = 0;
        // The logged path starts with a slash and is compared without the query, so the "?v=" part
        // does not matter here.
        for (const auto& entry : m_server->Log())
            n += entry.path == "/" + name;
        return n;
    }

    hall::ThreadManager* m_worker = nullptr;
    std::shared_ptr<DownloadHandler> m_handler;
    updatetest::ScratchFolder m_scratch;
    std::filesystem::path m_tree;
    std::filesystem::path m_data;
    std::unique_ptr<hall::TestHttpServer> m_server;
    std::chrono::milliseconds m_stallLimit{};

private:
    // The payload type, not the event name, decides which fields are filled: a progress map, a
    // path string or a list of failure texts. The pointer form of any_cast gives null for another
    // type, so the branches can be tried in turn.
    void Record(const NotiData& data) {
        Report report;
        report.name = data.evName;
        if (const auto* progress = std::any_cast<hall::UpdateProgressData>(&data.evParam)) {
            // The value form of any_cast throws when the type differs, so these lines also pin the
            // exact types in the map: 64-bit byte counts, an int percentage and a string for the
            // speed.
            report.received = std::any_cast<std::int64_t>(progress->at("BytesReceived"));
            report.total = std::any_cast<std::int64_t>(progress->at("TotalBytesToReceive"));
            report.percentage = std::any_cast<int>(progress->at("ProgressPercentage"));
            report.speed = std::any_cast<std::string>(progress->at("value"));
        } else if (const auto* text = std::any_cast<std::string>(&data.evParam)) {
            report.text = *text;
        } else if (const auto* failure = std::any_cast<std::vector<std::string>>(&data.evParam)) {
            report.failure = *failure;
        }
        // The report is stored and counted under one lock. A waiter that sees the higher count in
        // Finals is sure to find the report in Reports.
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
        // Success and failure both count as final, so Download returns on either and the test
        // decides which one it wanted.
        if (data.evName != "UpdateProgress")
            ++m_finals;
    }
    std::size_t Finals() {
        std::lock_guard lock(m_mutex);
        return m_finals;
    }

    // Guards the two members below, which the callback writes and the test thread reads.
    std::mutex m_mutex;
    std::vector<Report> m_reports;
    std::size_t m_finals = 0;
};

TEST_F(DownloadTest, ACleanDownloadReportsProgressThenExactlyOneDownload) {
    UseStallLimit(kPatientStallLimit);
    const std::string bytes = Bytes(300000);
    Serve("lua/main.lua", bytes);
    Download("lua/main.lua", engine::Md5Hex(bytes));
    Settle();

    std::vector<Report> reports = Reports();
    // Keeps the index size - 2 below in range; the last report must be the download and the one
    // before it the full progress.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(Count("UpdateDownload"), 1u);
    EXPECT_EQ(Count("UpdateFaild"), 0u);
    EXPECT_EQ(reports.back().name, "UpdateDownload");
    EXPECT_EQ(reports.back().text, Local("lua/main.lua"));
    const Report& last = reports[reports.size() - 2];
    EXPECT_EQ(last.name, "UpdateProgress");
    EXPECT_EQ(last.percentage, 100);
    EXPECT_EQ(last.received, static_cast<std::int64_t>(bytes.size()));
    for (const Report& r : reports)
        if (r.name == "UpdateProgress") {
            EXPECT_EQ(r.total, static_cast<std::int64_t>(bytes.size()));
            EXPECT_NE(r.speed.find(" kb/s"), std::string::npos);
        }
    EXPECT_EQ(updatetest::ReadFile(Local("lua/main.lua")), bytes);
    EXPECT_EQ(Requests("lua/main.lua"), 1u);
    // The main thread sees the same reports through the event queue.
    std::vector<std::string> queued;
    // Draining empties the queue, and the names must match those of the callback in number and
    // order.
    hall::GameEvents::Drain([&](const std::string& name, const std::any&) { queued.push_back(name); });
    EXPECT_EQ(queued, Names());
}

// The first answer pauses for 1.5 s while the limit is 0.6 s, so the restart happens during the
// pause and the old answer comes back to life afterwards. Its late bytes must cause neither a
// report nor a change to the file.
TEST_F(DownloadTest, AStallIsRestartedOnTheSameUrlAndTheAbandonedAttemptIsNeverHeardFrom) {
    // The limit leaves room for a loaded machine: the restarted attempt must not look stalled too.
    UseStallLimit(600ms);
    const std::string bytes = Bytes(200000);
    // The first answer stops after 64 KiB and resumes later, after the restart has finished the file.
    Serve("big.bin", bytes, {"big.bin stall after=65536 seconds=1.5 count=1"});
    Download("big.bin", engine::Md5Hex(bytes));
    // The server logs an answer when it ends: the second entry is the stalled one, resumed by now, so
    // anything its attempt still had to say has been said.
    ASSERT_TRUE(WaitFor([&] { return Requests("big.bin") >= 2; })) << "the stalled answer never ended";

    EXPECT_EQ(Requests("big.bin"), 2u);
    EXPECT_EQ(Count("UpdateDownload"), 1u);
    EXPECT_EQ(Count("UpdateFaild"), 0u);
    EXPECT_EQ(m_handler->FailedAttempts(), 0) << "a stall is not a failed attempt";
    EXPECT_EQ(updatetest::ReadFile(Local("big.bin")), bytes);
    // Bytes received drop once, at the restart; a later report of the first attempt would drop again.
    int drops = 0;
    // Starts at -1 so that the first report can never count as a drop. If the reports ran 40000,
    // 65536, 16000, 200000, the only drop would be at 16000.
    std::int64_t previous = -1;
    for (const Report& r : Reports()) {
        if (r.name != "UpdateProgress")
            continue;
        drops += r.received < previous;
        previous = r.received;
    }
    // No drop at all is accepted too, since the first report after the restart may already stand
    // as high as the last one before it.
    EXPECT_LE(drops, 1);
    EXPECT_EQ(Reports().back().name, "UpdateDownload");
}

TEST_F(DownloadTest, FourFailedAttemptsInARowGiveOneFailure) {
    // An older copy is in place before the download, to show at the end that giving up leaves it
    // untouched.
    updatetest::WriteFile(Local("gone.bin"), "old copy");
    Serve("gone.bin", Bytes(1000), {"gone.bin fail status=503"});
    Download("gone.bin", engine::Md5Hex(Bytes(1000)));
    Settle();

    // The complete list is compared, so a progress report for one of the 503 answers would fail
    // the test as well.
    EXPECT_EQ(Names(), std::vector<std::string>{"UpdateFaild"});
    ASSERT_EQ(Reports()[0].failure.size(), 2u);
    // The first text carries the status of the failed attempt and the second is a fixed message;
    // listeners get both in this order.
    EXPECT_NE(Reports()[0].failure[0].find("503"), std::string::npos) << Reports()[0].failure[0];
    EXPECT_EQ(Reports()[0].failure[1], "Error>:Can not DownLoad File");
    EXPECT_EQ(Requests("gone.bin"), 4u) << "no attempt after giving up";
    EXPECT_EQ(m_handler->FailedAttempts(), 4);
    EXPECT_EQ(updatetest::ReadFile(Local("gone.bin")), "old copy");
}

TEST_F(DownloadTest, ThreeFailuresThenASuccessGiveNoFailureAndResetTheCount) {
    const std::string bytes = Bytes(5000);
    // Two answers with status 500 and one reset connection make three failures, one short of
    // giving up. The fourth request matches no rule any more and succeeds.
    Serve("flaky.bin", bytes, {"flaky.bin fail status=500 count=2", "flaky.bin reset count=1"});
    Download("flaky.bin", engine::Md5Hex(bytes));
    Settle();

    EXPECT_EQ(Count("UpdateFaild"), 0u);
    EXPECT_EQ(Count("UpdateDownload"), 1u);
    EXPECT_EQ(m_handler->FailedAttempts(), 0);
    EXPECT_EQ(updatetest::ReadFile(Local("flaky.bin")), bytes);
}

TEST_F(DownloadTest, AfterAGiveUpTheNextFailingFileGivesUpAfterOneError) {
    const std::string next = Bytes(3000, 11);
    const std::string last = Bytes(3000, 12);
    Serve("a.bin", Bytes(100), {"a.bin fail status=500"});
    Serve("b.bin", next, {"b.bin fail status=500 count=1"});
    Serve("c.bin", last);
    Download("a.bin", engine::Md5Hex(Bytes(100)));
    Download("b.bin", engine::Md5Hex(next));
    EXPECT_EQ(Requests("b.bin"), 1u);
    EXPECT_EQ(Count("UpdateFaild"), 2u);
    EXPECT_EQ(m_handler->FailedAttempts(), 5);

    // One success brings the count from 5 back to 0, so later files have their full number of
    // attempts again.
    Download("c.bin", engine::Md5Hex(last));
    EXPECT_EQ(Names().back(), "UpdateDownload");
    EXPECT_EQ(m_handler->FailedAttempts(), 0);
}

TEST_F(DownloadTest, AnAnswerWithoutALengthCompletesWhenTheTransferEnds) {
    UseStallLimit(kPatientStallLimit);
    for (const char* mode : {"chunked", "close"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string("nolength-") + mode + ".bin";
        const std::string bytes = Bytes(50000);
        Serve(name, bytes, {name + " nolength mode=" + mode});
        // Both modes run in one fixture and the reports pile up, so only those after this position
        // belong to the current mode.
        std::size_t before = Reports().size();
        Download(name, engine::Md5Hex(bytes));

        std::vector<Report> all = Reports();
        std::vector<Report> reports(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.back().name, "UpdateDownload");
        const Report& full = reports[reports.size() - 2];
        // Once the transfer has ended the size is known, so the last progress report gives 50000
        // of 50000 and 100 percent, although the ones before it had no total.
        EXPECT_EQ(full.percentage, 100);
        EXPECT_EQ(full.received, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(full.total, static_cast<std::int64_t>(bytes.size()));
        // Leaves out the last two reports, the full progress and the download. Writing i + 2 <
        // size avoids the wrap-around that size - 2 would have on a shorter list.
        for (std::size_t i = 0; i + 2 < reports.size(); ++i)
            EXPECT_EQ(reports[i].total, -1) << "no length was sent";
        EXPECT_EQ(updatetest::ReadFile(Local(name)), bytes);
    }
}

TEST_F(DownloadTest, AThrottledTransferThatKeepsMovingIsNotRestarted) {
    UseStallLimit(kPatientStallLimit);
    const std::string bytes = Bytes(24000);
    Serve("slow.bin", bytes, {"slow.bin throttle rate=40000"});
    Download("slow.bin", engine::Md5Hex(bytes));

    EXPECT_EQ(Requests("slow.bin"), 1u);
    EXPECT_EQ(Count("UpdateDownload"), 1u);
    // More than two progress reports show that the body came in pieces, and the single request
    // above shows that none of the gaps was taken for a stall.
    EXPECT_GT(Count("UpdateProgress"), 2u);
    EXPECT_EQ(updatetest::ReadFile(Local("slow.bin")), bytes);
}

TEST_F(DownloadTest, WrongBytesAreAFailedAttemptAndNeverInstalled) {
    const std::string bytes = Bytes(8000);
    updatetest::WriteFile(Local("skin.bin"), "previous version");
    // The rule has no count, so each answer is corrupt. A digest mismatch is handled like a failed
    // request: four attempts, then one failure report.
    Serve("skin.bin", bytes, {"skin.bin corrupt"});
    Download("skin.bin", engine::Md5Hex(bytes));

    EXPECT_EQ(Count("UpdateDownload"), 0u);
    EXPECT_EQ(Count("UpdateFaild"), 1u);
    EXPECT_EQ(Requests("skin.bin"), 4u);
    EXPECT_EQ(updatetest::ReadFile(Local("skin.bin")), "previous version");
    // Counts whatever lies beside the target, which includes a kept partial: bytes that failed
    // their digest must not be there for a later attempt to continue.
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_data))
        leftovers += entry.path().filename() != "skin.bin";
    EXPECT_EQ(leftovers, 0u) << "no temporary file is left beside the target";
}

// The digest comes as the third parameter of the event and belongs to other bytes, so each attempt
// must fail even though the server answers correctly.
TEST_F(DownloadTest, ADigestGivenWithTheJobIsCheckedLikeTheQueryOne) {
    const std::string bytes = Bytes(2000);
    Serve("x.bin", bytes);
    std::string url = m_server->Url("x.bin"); // no "?v="
    m_worker->AddEvent(ThreadEvent{"UpdateDownload", {url, Local("x.bin"), engine::Md5Hex("other bytes")}},
                       nullptr);
    // Without a callback there is no report to wait for, so the server's log is watched instead.
    // Settle then gives the handler time to check the fourth body and would reveal a fifth
    // request.
    ASSERT_TRUE(WaitFor([&] { return Requests("x.bin") == 4; }));
    Settle();
    EXPECT_FALSE(std::filesystem::exists(Local("x.bin")));
}

// One starting situation for a resumed download, with the traffic it should cause. The byte count
// concerns the last request only, since a rejected partial leads to a second one.
struct ResumeCase {
    const char* name;
    bool partialOfThisDigest; // else: named after another digest
    bool partialBytesRight;   // the partial holds the file's own first bytes
    bool serverIgnoresRanges;
    std::int64_t bytesOfLastRequest; // -1: the whole file
    std::size_t requests;
};

class ResumeTest : public DownloadTest, public testing::WithParamInterface<ResumeCase> {};

// An unfinished download left under the name of its digest is continued with a byte range, and the
// whole file is still verified; anything else starts from the first byte.
TEST_P(ResumeTest, APartialOfTheSameDigestIsContinuedAndVerified) {
    const ResumeCase& c = GetParam();
    const std::string bytes = Bytes(60000);
    const std::string digest = engine::Md5Hex(bytes);
    // With seed 99 instead of 7 each byte differs from the real one by 92, so the wrong partial
    // has no position in common with the file.
    const std::string partial = c.partialBytesRight ? bytes.substr(0, 20000) : Bytes(20000, 99);
    const std::string key = c.partialOfThisDigest ? digest : engine::Md5Hex("another version");
    // The handler finds a partial by this name: target path, a dot, the digest, then ".resume".
    // With another digest in the name it is not used for this download.
    updatetest::WriteFile(Local("big.bin") + "." + key + ".resume", partial);
    std::vector<std::string> faults;
    if (c.serverIgnoresRanges)
        faults.push_back("big.bin norange");
    Serve("big.bin", bytes, faults);
    Download("big.bin", digest);

    EXPECT_EQ(Count("UpdateDownload"), 1u);
    EXPECT_EQ(updatetest::ReadFile(Local("big.bin")), bytes);
    EXPECT_EQ(Requests("big.bin"), c.requests);
    auto log = m_server->Log();
    ASSERT_FALSE(log.empty());
    // A continued transfer carries 60000 - 20000 = 40000 bytes. In the wrong-bytes case the first
    // request also asks for the rest, fails the digest, and the second carries all 60000.
    EXPECT_EQ(log.back().bytes, c.bytesOfLastRequest < 0 ? 60000 : c.bytesOfLastRequest);
    EXPECT_FALSE(std::filesystem::exists(Local("big.bin") + "." + digest + ".resume"));
    for (const Report& r : Reports())
        if (r.name == "UpdateProgress") {
            EXPECT_LE(r.received, r.total) << "a resumed transfer counts the bytes it already had";
        }
}

// The last argument turns the name of each case into the suffix of its test name, so the names
// have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Partials, ResumeTest,
    testing::Values(ResumeCase{"Continued", true, true, false, 40000, 1},
                    // The wrong first bytes fail the digest; the partial goes and the retry is whole.
                    ResumeCase{"WrongBytesStartOver", true, false, false, -1, 2},
                    ResumeCase{"OtherDigestIgnored", false, true, false, -1, 1},
                    ResumeCase{"ServerWithoutRanges", true, true, true, -1, 1}),
    [](const testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });

// A small body stays in memory until it is complete; one cut short is still kept on disk under its
// digest, so the next attempt asks only for the rest.
TEST_F(DownloadTest, ASmallBodyCutShortIsContinuedByTheNextAttempt) {
    const std::string bytes = Bytes(40000);
    const std::string digest = engine::Md5Hex(bytes);
    // The rule cuts only the first answer, after 15000 of 40000 bytes, which leaves 25000 for the
    // second request.
    Serve("small.bin", bytes, {"small.bin close after=15000 count=1"});
    Download("small.bin", digest);

    EXPECT_EQ(Count("UpdateDownload"), 1u);
    EXPECT_EQ(updatetest::ReadFile(Local("small.bin")), bytes);
    auto log = m_server->Log();
    ASSERT_EQ(log.size(), 2u);
    // Status 206 proves that the second request carried a byte range and that the server honoured
    // it.
    EXPECT_EQ(log.back().status, 206);
    EXPECT_EQ(log.back().bytes, 25000) << "the second attempt asked for the bytes after the first 15000";
    EXPECT_FALSE(std::filesystem::exists(Local("small.bin") + "." + digest + ".resume"));
}

TEST(DownloadTexts, SpeedAndDigestOfTheQuery) {
    EXPECT_EQ(DownloadHandler::SpeedText(0, 0), "0.00 kb/s");
    // Zero elapsed time gives 0.00 instead of a division by zero, even when bytes have arrived.
    // Otherwise the result is bytes / 1024 / seconds: 2048 bytes in 2 seconds are 1.00.
    EXPECT_EQ(DownloadHandler::SpeedText(5000, 0), "0.00 kb/s");
    EXPECT_EQ(DownloadHandler::SpeedText(2048, 2), "1.00 kb/s");
    EXPECT_EQ(DownloadHandler::SpeedText(1536, 1), "1.50 kb/s");

    const std::string md5 = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string url;
        std::string digest;
    };
    // Only a "v" value of exactly 32 hex digits is taken as a digest. It may follow other
    // parameters and end in a carriage return; a short number, a missing query or a 33rd digit
    // gives an empty string.
    const Case cases[] = {
        {"http://h/f.bin?v=" + md5, md5},      {"http://h/f.bin?a=1&v=" + md5 + "\r", md5},
        {"http://h/f.bin?v=20240101", ""},     {"http://h/f.bin", ""},
        {"http://h/f.bin?v=" + md5 + "0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadHandler::DigestOfUrl(c.url), c.digest) << c.url;
}

} // namespace
