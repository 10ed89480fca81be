#pragma once
// ThreadManager: the worker thread that runs queued jobs (file downloads) one at a time and passes
// their reports to the completion callback and the main-thread event queue.

#include "core/Base.h"
#include "core/NotiData.h"
#include "script/timers/DownloadWorker.h"
#include "script/timers/ThreadEvent.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace hall {

/// Where a completion callback runs.
enum class CallbackThread {
    Reporting, ///< on the thread that reports (host callbacks)
    Main,      ///< on the main thread, through the event queue (script functions)
};

/// The manager "ThreadManager". Its worker starts on the first frame and stops (joined) when the
/// component is destroyed; no job runs after that.
class ThreadManager : public Manager {
public:
    ThreadManager();
    ~ThreadManager() override;

    /// Queues a job and makes `func` the completion callback of every job (the last one given wins;
    /// an empty one clears it). Any thread.
    void AddEvent(ThreadEvent ev, ThreadSyncEvent func, CallbackThread where = CallbackThread::Reporting);

    /// The report path of every job: the completion callback, then GameManager.AddEvent(name, param).
    /// Runs on the reporting thread; must not be called with the worker lock held.
    void OnSyncEvent(const NotiData& data);

    /// Installs the download handler (replacing and shutting down an earlier one).
    void SetDownloadHandler(std::shared_ptr<IDownloadWorker> handler);
    bool HasDownloadHandler() const;

    /// Jobs waiting for the worker.
    std::size_t PendingJobs() const;
    /// True once the worker was told to stop (destruction); any thread.
    bool StopRequested() const { return m_stop.load(); }

    /// Pause of the worker between iterations.
    static constexpr std::chrono::milliseconds kIterationSleep{1};

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    struct Completion {
        ThreadSyncEvent func;
        CallbackThread where = CallbackThread::Reporting;
    };

    void OnUpdate();
    void RunJob(const ThreadEvent& job, WorkerAfterLock& after);
    void StopWorker();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    Completion m_func;
    ThreadSyncEvent m_SyncEvent;
    mutable std::mutex m_lockObject; // the worker lock: events, func, the download state
    std::deque<ThreadEvent> m_events;
    std::shared_ptr<IDownloadWorker> m_download;
};

} // namespace hall
