/*
 * Exercises the job worker of ThreadManager with real threads: queue order, report delivery,
 * dropped jobs, a missing download handler and shutdown. The fixture adds the manager and a fake
 * download handler but runs no frame, so a test can queue jobs before the worker starts. Jobs then
 * run on the worker thread, which calls the host callback and queues an event for the main thread
 * to drain. The test thread polls with WaitFor until the expected state is there.
 */
#include "script/timers/ThreadManager.h"

#include "TimersFixture.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using hall::NotiData;
using hall::ThreadEvent;
using hall::ThreadManager;
using timerstest::WaitFor;

/// Records what the worker hands to the download handler; can hold a job until the worker is told to stop.
class FakeDownloads : public hall::IDownloadWorker {
public:
    void Attach(std::mutex&, hall::ThreadSyncEvent) override {}
    void OnDownloadFile(const std::vector<std::any>& params, hall::WorkerAfterLock&) override {
        {
            // The lock ends with this block, before the hold below. Urls() takes the same mutex,
            // so holding it through the wait would block the test thread that polls for the first
            // URL.
            std::lock_guard lock(m_mutex);
            m_urls.push_back(std::any_cast<std::string>(params.at(0)));
        }
        if (holdUntilStop)
            WaitFor([this] { return holdUntilStop->StopRequested(); });
    }
    void CheckStall(hall::WorkerAfterLock&) override {}
    void Shutdown() override { m_shutDown = true; }

    std::vector<std::string> Urls() {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }
    ThreadManager* holdUntilStop = nullptr;
    std::atomic<bool> m_shutDown{false};

private:
    std::mutex m_mutex;
    std::vector<std::string> m_urls;
};

/// Reports as a host callback sees them, with the thread they arrived on.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;

    // The function keeps a pointer to this object, so a Reports must stay alive until its last
    // report is in. Both lists grow under one lock: once Count() returns 2, threads has two
    // entries too.
    hall::ThreadSyncEvent Callback() {
        return [this](const NotiData& data) {
            std::lock_guard lock(mutex);
            names.push_back(data.evName);
            threads.push_back(std::this_thread::get_id());
        };
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return names.size();
    }
};

ThreadEvent Download(const std::string& url) {
    // The fake handler reads its first parameter with an any_cast to std::string, which throws for
    // another type, so text is stored as std::string and not as a literal.
    return ThreadEvent{"UpdateDownload", {std::string(url), std::string("/tmp/unused")}};
}

std::vector<std::string> DrainNames() {
    std::vector<std::string> names;
    hall::GameEvents::Drain([&](const std::string& name, const std::any&) { names.push_back(name); });
    return names;
}

class ThreadManagerTest : public timerstest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_worker = m_host->AddComponent<ThreadManager>();
        m_downloads = std::make_shared<FakeDownloads>();
        m_worker->SetDownloadHandler(m_downloads);
    }
    ThreadManager* m_worker = nullptr;
    // Shared with the manager so that the fake can still be read after the manager is destroyed.
    std::shared_ptr<FakeDownloads> m_downloads;
};

TEST_F(ThreadManagerTest, JobsStartOnTheFirstFrameInQueueOrder) {
    for (const char* url : {"a", "b", "c"})
        m_worker->AddEvent(Download(url), nullptr);
    // Gives a worker that started too early time to show itself; a slow machine cannot make the
    // check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(m_downloads->Urls().empty()) << "the worker must not run before the first frame";

    Frame();
    ASSERT_TRUE(WaitFor([&] { return m_downloads->Urls().size() == 3; }));
    EXPECT_EQ(m_downloads->Urls(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ThreadManagerTest, TheLastCompletionCallbackGetsEveryReport) {
    Reports first;
    Reports second;
    // Both jobs are queued before the first frame, so the second callback has replaced the first
    // before a job runs. It then gets the reports of both jobs, which is why second counts 2 and
    // first 0.
    m_worker->AddEvent(ThreadEvent{"UpdateExtract", {}}, first.Callback());
    m_worker->AddEvent(ThreadEvent{"UpdateExtract", {}}, second.Callback());
    Frame();
    ASSERT_TRUE(WaitFor([&] { return second.Count() == 2; }));
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.names, (std::vector<std::string>{"UpdateDownload", "UpdateDownload"}));
    // Host callbacks run on the reporting thread; the main thread sees the reports as queued events.
    EXPECT_NE(second.threads[0], std::this_thread::get_id());
    // The worker queues each report after calling back, so the second may still be on its way.
    ASSERT_TRUE(WaitFor([&] { return hall::GameEvents::Size() == 2; }));
    EXPECT_EQ(DrainNames(), (std::vector<std::string>{"UpdateDownload", "UpdateDownload"}));
}

TEST_F(ThreadManagerTest, UnknownJobKeysAreDroppedWithoutAReport) {
    Reports reports;
    m_worker->AddEvent(ThreadEvent{"Unzip", {std::string("x")}}, reports.Callback());
    m_worker->AddEvent(ThreadEvent{"", {}}, reports.Callback());
    m_worker->AddEvent(ThreadEvent{"UpdateExtract", {}}, reports.Callback()); // a marker behind them
    Frame();
    // The one report belongs to the marker; as jobs run in queue order, the two unknown ones were
    // passed over before it.
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_worker->PendingJobs() == 0; }));
    EXPECT_EQ(DrainNames(), std::vector<std::string>{"UpdateDownload"});
    EXPECT_TRUE(m_downloads->Urls().empty());
}

TEST_F(ThreadManagerTest, AScriptCallbackRunsOnTheMainThreadBeforeItsMessage) {
    std::vector<std::string> seen;
    std::thread::id callbackThread;
    m_worker->AddEvent(
        ThreadEvent{"UpdateExtract", {}},
        [&](const NotiData& data) {
            callbackThread = std::this_thread::get_id();
            seen.push_back("callback:" + data.evName);
        },
        hall::CallbackThread::Main);
    Frame();
    ASSERT_TRUE(WaitFor([&] { return hall::GameEvents::Size() == 2; }));
    EXPECT_TRUE(seen.empty()) << "a script callback must wait for the main thread";
    // Drain runs the callback entry and then the message on this thread, so seen needs no lock.
    hall::GameEvents::Drain(
        [&](const std::string& name, const std::any&) { seen.push_back("message:" + name); });
    EXPECT_EQ(seen, (std::vector<std::string>{"callback:UpdateDownload", "message:UpdateDownload"}));
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
}

TEST_F(ThreadManagerTest, WithoutADownloadHandlerADownloadJobFailsInsteadOfHanging) {
    m_worker->SetDownloadHandler(nullptr);
    EXPECT_TRUE(m_downloads->m_shutDown);
    Reports reports;
    m_worker->AddEvent(Download("a"), reports.Callback());
    Frame();
    ASSERT_TRUE(WaitFor([&] { return reports.Count() == 1; }));
    EXPECT_EQ(reports.names, std::vector<std::string>{"UpdateFaild"});
}

TEST_F(ThreadManagerTest, DestructionStopsTheWorkerAtItsNextIterationAndRunsNoFurtherJob) {
    m_downloads->holdUntilStop = m_worker;
    m_worker->AddEvent(Download("first"), nullptr);
    m_worker->AddEvent(Download("second"), nullptr);
    Frame();
    // The first job must be inside the handler before the manager is destroyed; otherwise the stop
    // could come before a job ran and the list would be empty.
    ASSERT_TRUE(WaitFor([&] { return m_downloads->Urls().size() == 1; }));

    engine::Destroy(m_worker);
    Frame(); // OnDestroy: stop flag, join (the held job returns once it sees the flag)

    EXPECT_TRUE(m_downloads->m_shutDown);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_downloads->Urls(), std::vector<std::string>{"first"});
}

} // namespace
