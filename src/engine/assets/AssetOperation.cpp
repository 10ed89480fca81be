/*
 * Runs asset work off the main thread and brings its outcome back through polling. Start wraps the
 * work so that it ends by setting a finished flag in the Shared block, then queues it on a small
 * pool or, in NextPoll mode, stores it for the next Poll. Poll publishes progress until the flag
 * is set, then collects the outcome with TakeResult and completes the operation; Wait blocks for
 * the flag and then polls.
 */
#include "engine/assets/AssetOperation.h"

#include "engine/Log.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

namespace engine {

namespace {

std::atomic<AssetDecodeMode> g_mode{AssetDecodeMode::Background};

// A few threads for decoding, created on first use and joined at exit. Jobs own everything they use.
class DecodePool {
public:
    static DecodePool& Instance() {
        static DecodePool pool;
        return pool;
    }

    void Submit(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    ~DecodePool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    DecodePool() {
        // hardware_concurrency may return 0 when unknown, so the clamp gives at least one thread;
        // 8 cores give two.
        unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] { Run(); });
    }

    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // Stopping wins over a non-empty queue: jobs still queued at exit are dropped, and
                // the destructor waits only for running ones.
                if (m_stop)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs without the lock, so other threads can submit and take jobs meanwhile.
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace

void SetAssetDecodeMode(AssetDecodeMode mode) {
    g_mode.store(mode);
}
AssetDecodeMode GetAssetDecodeMode() {
    return g_mode.load();
}

void RunAssetJob(std::function<void()> job) {
    DecodePool::Instance().Submit(std::move(job));
}

AssetOperation::AssetOperation() : m_shared(std::make_shared<Shared>()) {}

void AssetOperation::Start(std::function<void(Shared&)> work) {
    auto wrapped = [work = std::move(work)](Shared& shared) {
        try {
            work(shared);
        } catch (const std::exception& e) {
            // The work reports its own errors through its result; this is a last guard.
            log::Error(std::string("asset job failed: ") + e.what());
        }
        {
            std::lock_guard lock(shared.mutex);
            // Set under the mutex even after an exception, so that waiters wake and everything the
            // job wrote is visible to whoever sees the flag.
            shared.finished = true;
        }
        shared.finishedSignal.notify_all();
    };
    if (GetAssetDecodeMode() == AssetDecodeMode::NextPoll) {
        m_deferredWork = std::move(wrapped);
        return;
    }
    // Captures the Shared block rather than this, so the operation may be destroyed while the job
    // runs.
    RunAssetJob([shared = m_shared, wrapped = std::move(wrapped)] { wrapped(*shared); });
}

void AssetOperation::CompleteNow(std::string error) {
    SetProgress(1.0f);
    if (error.empty())
        Complete();
    else
        Fail(std::move(error));
}

void AssetOperation::Poll() {
    if (IsDone())
        return;
    if (m_deferredWork) {
        // Moved out and cleared first, so the work runs once and later polls skip it.
        auto work = std::move(m_deferredWork);
        m_deferredWork = nullptr;
        work(*m_shared);
    }
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->finished) {
            SetProgress(m_shared->progress.load());
            return;
        }
    }
    CompleteNow(TakeResult());
}

void AssetOperation::Wait() {
    if (IsDone())
        return;
    // Deferred work has no thread to signal its end, so waiting here would block forever; Poll
    // runs it instead.
    if (!m_deferredWork) {
        std::unique_lock lock(m_shared->mutex);
        m_shared->finishedSignal.wait(lock, [this] { return m_shared->finished; });
    }
    Poll();
}

WaitUntil operator co_await(std::shared_ptr<AssetOperation> op) {
    return WaitUntil{[op = std::move(op)] {
        // A null operation counts as done, so the routine does not wait on it.
        if (!op)
            return true;
        op->Poll();
        return op->IsDone();
    }};
}

} // namespace engine
