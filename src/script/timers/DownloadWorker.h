#pragma once
// The download handler as the worker thread sees it. The worker owns the lock and the loop; the
// handler (built by the update driver) starts downloads and checks for stalls under that lock.

#include "core/NotiData.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
class HttpClient;
}

namespace hall {

/// A report path: the worker's OnSyncEvent.
using ThreadSyncEvent = std::function<void(const NotiData& data)>;

/// Work left for after the worker lock is released: clients to dispose (a client waits for its running
/// callback, which may be waiting for the lock), then further steps, then reports to deliver in order.
struct WorkerAfterLock {
    std::vector<std::shared_ptr<engine::HttpClient>> dispose;
    std::vector<std::function<void()>> then;
    std::vector<NotiData> reports;

    /// Runs everything in that order and sends the reports through `report`. No lock may be held.
    void Run(const ThreadSyncEvent& report);
};

/// The worker's download handler.
class IDownloadWorker {
public:
    virtual ~IDownloadWorker() = default;
    /// Connects the handler to the worker: its lock (held by the worker around OnDownloadFile and
    /// CheckStall, taken by the handler's own callbacks) and its report path. Called once, first.
    virtual void Attach(std::mutex& workerLock, ThreadSyncEvent report) = 0;
    /// Start step of an "UpdateDownload" job. Worker thread, under the worker lock.
    virtual void OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) = 0;
    /// Stall check, every worker iteration. Worker thread, under the worker lock.
    virtual void CheckStall(WorkerAfterLock& after) = 0;
    /// Ends the current transfer; once it returns no callback of the handler runs again and the handler
    /// no longer uses the worker's lock or report path. Called without the worker lock, after the worker
    /// thread has stopped (or when the handler is replaced).
    virtual void Shutdown() = 0;
};

} // namespace hall
