// The download handler's client: callbacks on the network thread, and none after Cancel or Dispose.

#include "engine/web/HttpClient.h"

#include "WebFixture.h"
#include "hallserve/TestHttpServer.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace webtest;
using namespace std::chrono_literals;

// Reports of one client, recorded from the network thread.
struct Recorder {
    // Guards the three vectors below, which the callbacks fill on one thread while the test reads
    // them on another.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<engine::WebProgress> progress;
    std::vector<engine::WebResult> completions;
    std::vector<std::thread::id> threads;

    // Both callbacks capture this recorder by address, so it must stay in place for as long as the
    // client may still report. Each callback also stores its thread id, in the same locked step as
    // the report.
    void Attach(engine::HttpClient& client) {
        client.SetProgressChanged([this](const engine::WebProgress& p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        });
        client.SetCompleted([this](const engine::WebResult& r) {
            std::lock_guard lock(mutex);
            completions.push_back(r);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        });
    }
    // The predicate runs with the mutex held, so it must read the vectors directly; calling Count
    // from it would lock the same mutex twice. Returns false if the limit passes first.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return pred(*this); });
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return progress.size() + completions.size();
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    // The members are complete before this body runs, so the folders exist when the files are
    // written. The "old" text lets a test tell an untouched target from a replaced one.
    HttpClientTest() {
        WriteFile(tree / "linux/big.bin", big);
        WriteFile(target, "old");
    }

    ScratchFolder tree;
    ScratchFolder local;
    std::filesystem::path target = local / "big.bin";
    std::string big = PatternBytes(200000);
    // Members are destroyed in reverse order: the service ends its transfers first, then the
    // server stops, and the folders go last.
    hall::TestHttpServer server{tree.Path()};
    engine::WebService service;
};

TEST_F(HttpClientTest, ReportsProgressThenOneCompletionOnTheNetworkThread) {
    engine::HttpClient client(service);
    Recorder recorder;
    recorder.Attach(client);
    ASSERT_TRUE(client.DownloadFileAsync(server.Url("linux/big.bin?v=1"), target, Md5Of(big)));
    ASSERT_TRUE(recorder.WaitFor([](Recorder& r) { return !r.completions.empty(); }));
    // Leaves time for a second completion to show up; without the pause the count of one below
    // would prove little.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.completions.size(), 1u);
    EXPECT_TRUE(recorder.completions[0].succeeded) << recorder.completions[0].error;
    ASSERT_FALSE(recorder.progress.empty());
    // The last report must show the whole body, 200000 of 200000 bytes, and not stop at some
    // earlier chunk.
    EXPECT_EQ(recorder.progress.back().bytesReceived, static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(recorder.progress.back().totalToReceive, static_cast<std::int64_t>(big.size()));
    for (std::thread::id id : recorder.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(ReadFile(target), big);
    EXPECT_FALSE(client.IsBusy());
    // The client is idle again at this point and still refuses, so a new transfer needs a new
    // client.
    EXPECT_FALSE(client.DownloadFileAsync(server.Url("linux/big.bin"), target)) << "one transfer per client";
}

TEST_F(HttpClientTest, NoCallbackAfterDisposeOrCancel) {
    // Slows the body down so that the transfer is still under way after two progress reports, when
    // it is stopped.
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin throttle rate=20000"));
    for (bool dispose : {true, false}) {
        engine::HttpClient client(service);
        Recorder recorder;
        recorder.Attach(client);
        ASSERT_TRUE(client.DownloadFileAsync(server.Url("linux/big.bin"), target));
        ASSERT_TRUE(recorder.WaitFor([](Recorder& r) { return r.progress.size() >= 2; }));
        if (dispose)
            client.Dispose();
        else
            client.CancelAsync();
        // Counted after the stopping call has returned, so any later callback raises the number.
        // The pause gives a late one time to arrive.
        std::size_t atStop = recorder.Count();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(recorder.Count(), atStop);
        {
            std::lock_guard lock(recorder.mutex);
            EXPECT_TRUE(recorder.completions.empty());
        }
        EXPECT_FALSE(client.IsBusy());
        EXPECT_EQ(ReadFile(target), "old");
    }
    // The cancelled transfers are gone from the network thread, and their temporary files with them.
    ASSERT_TRUE(PollUntil(service, [&] { return service.ActiveTransfers() == 0; }));
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

TEST_F(HttpClientTest, DisposeWaitsForACallbackInFlight) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin throttle rate=50000"));
    engine::HttpClient client(service);
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackEnded{false};
    std::atomic<int> calls{0};
    client.SetProgressChanged([&](const engine::WebProgress&) {
        // fetch_add returns the value before the addition, so the first call alone sees 0 and
        // sleeps; later calls just count.
        if (calls.fetch_add(1) == 0) {
            inCallback = true;
            std::this_thread::sleep_for(100ms);
            callbackEnded = true;
        }
    });
    ASSERT_TRUE(client.DownloadFileAsync(server.Url("linux/big.bin"), target));
    // Waits for the callback to be entered, for at least 20 seconds in the worst case (20000 steps
    // of 1 ms), so that a missing callback fails the test and does not hang it.
    for (int i = 0; i < 20000 && !inCallback; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inCallback);
    // Called while the first callback is normally still in its 100 ms sleep. Dispose has to block
    // until that callback returns, which the flag checked next makes visible.
    client.Dispose();
    EXPECT_TRUE(callbackEnded) << "Dispose returned while a callback was still running";
    int afterDispose = calls;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls, afterDispose);
}

// The first transfer gets status 500, and its completion handler destroys the client and starts a
// second one, which succeeds because the fault has count=1. The two results therefore arrive in a
// known order.
TEST_F(HttpClientTest, DisposingFromItsOwnCallbackIsSafe) {
    // The download handler disposes of the client in its completion callback and replaces it.
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin fail status=500 count=1"));
    std::mutex mutex;
    std::condition_variable done;
    std::unique_ptr<engine::HttpClient> client = std::make_unique<engine::HttpClient>(service);
    std::unique_ptr<engine::HttpClient> retired;
    std::vector<engine::WebResult> results;
    // A std::function, because the handler inside has to call start again by name. It must not
    // lock the mutex itself: both of its callers already hold it.
    std::function<void()> start = [&] {
        client->SetCompleted([&](const engine::WebResult& result) {
            std::lock_guard lock(mutex);
            results.push_back(result);
            // The handler goes on using its captures after the client is destroyed below, so the
            // client has to keep the running handler alive until it returns.
            client->Dispose();
            if (results.size() == 1) {
                retired = std::move(client);
                retired.reset(); // the client may even be freed inside its own callback
                client = std::make_unique<engine::HttpClient>(service);
                start();
            }
            done.notify_all();
        });
        client->DownloadFileAsync(server.Url("linux/big.bin"), target, Md5Of(big));
    };
    {
        // Held across the first start so that a fast completion waits in its handler. Otherwise
        // the handler could replace the client while this thread is still inside its
        // DownloadFileAsync.
        std::lock_guard lock(mutex);
        start();
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 20s, [&] { return results.size() == 2; }));
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_EQ(results[0].status, 500);
    EXPECT_TRUE(results[1].succeeded) << results[1].error;
    lock.unlock();
    EXPECT_EQ(ReadFile(target), big);
}

TEST_F(HttpClientTest, ClientOutlivingTheServiceFailsCleanly) {
    auto shortLived = std::make_unique<engine::WebService>();
    engine::HttpClient client(*shortLived);
    // The client still exists but its service is gone. Starting must return false, and Dispose
    // must cope without the service.
    shortLived.reset();
    EXPECT_FALSE(client.DownloadFileAsync(server.Url("linux/big.bin"), target));
    client.Dispose();
    EXPECT_EQ(ReadFile(target), "old");
}

} // namespace
