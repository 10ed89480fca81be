#pragma once
// The worker side of a download list: the whole list reaches the worker as one job and each file
// starts the moment the one before it is reported finished, on the thread that saw it finish, so a
// list downloads at the speed of the connection instead of one file per frame. With more than one
// lane, that many files download at once; each lane is a download handler with its own stall and
// failure rules.

#include "script/timers/DownloadWorker.h"
#include "update/DownloadHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class WebService;
}

namespace hall {

/// One download list as the worker sees it. Queued as the only parameter of an "UpdateDownload" job.
struct DownloadBatch {
    struct Item {
        std::string url;
        std::string local;
    };
    std::vector<Item> items;
    /// Before each file starts, the report "UpdateMessage" with "gengxing" + its URL.
    bool announce = true;
    /// Set by the list's owner when it no longer waits: files not yet started are dropped.
    std::atomic<bool> cancelled{false};
};

/// The worker's download handler for lists: single [url, local path] jobs are queued like a list of
/// one. Reports per file keep their order: "UpdateMessage", then its "UpdateProgress" reports, then
/// "UpdateDownload" (or "UpdateFaild", after which no further file of that list starts).
class DownloadQueue final : public IDownloadWorker, public std::enable_shared_from_this<DownloadQueue> {
public:
    static constexpr int kMaxLanes = 16;

    DownloadQueue(engine::WebService& web, DownloadHandler::Options options = {}, int lanes = 1);
    ~DownloadQueue() override;

    void Attach(std::mutex& workerLock, ThreadSyncEvent report) override;
    void OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) override;
    void CheckStall(WorkerAfterLock& after) override;
    void Shutdown() override;

    int Lanes() const { return static_cast<int>(m_lanes.size()); }
    /// Files queued and not started yet.
    std::size_t Waiting() const;

private:
    struct Job {
        std::shared_ptr<DownloadBatch> batch;
        std::size_t index = 0;
        std::vector<std::any> params; // a single job's own parameters
    };
    struct Lane {
        std::shared_ptr<DownloadHandler> handler;
        std::shared_ptr<DownloadBatch> batch; // of the file it is downloading; null when idle
        bool busy = false;
    };

    std::unique_lock<std::mutex> Locked() const { return std::unique_lock<std::mutex>(*m_lock.load()); }
    /// Under the lock: gives queued files to idle lanes; their starts run after the lock.
    void StartIdleLanes(WorkerAfterLock& after);
    void OnLaneReport(std::size_t lane, const NotiData& data);

    /// Announcements go out in the order their files were taken, even when several threads start
    /// files at once: each waits for its ticket.
    void Announce(std::uint64_t ticket, const std::string& url);

    std::vector<Lane> m_lanes;
    std::uint64_t m_nextTicket = 0; // under the worker lock
    std::mutex m_announceMutex;
    std::condition_variable m_announced;
    std::uint64_t m_announcedUpTo = 0;
    std::deque<Job> m_jobs;
    std::mutex m_ownLock;
    std::atomic<std::mutex*> m_lock{&m_ownLock};
    ThreadSyncEvent m_report;
    bool m_shutDown = false;
};

} // namespace hall
