#pragma once
// The worker side of a download list: the whole list reaches the worker as one job and each file
// starts the moment the body before it has arrived, on the thread that saw it arrive, so a list
// downloads at the speed of the connection instead of one file per frame. Flushing a received file to
// disk and renaming it into place goes on beside the next transfers: each file is in the hands of its
// own download handler until it is in place, and spare handlers take the next files meanwhile. With
// one lane the reports still read one file after the other (each file's reports are held back until
// the file before it is in place); with more lanes that many bodies arrive at once and the reports of
// different files interleave.

#include "script/timers/DownloadWorker.h"
#include "update/DownloadHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
        /// No unfinished body of this file was on disk when the list was made (see MarkFresh).
        bool fresh = false;
    };
    /// Looks once at each folder of the list for unfinished bodies and marks the files that have none,
    /// so their downloads need not look for one each.
    void MarkFresh();
    std::vector<Item> items;
    /// Before each file starts, the report "UpdateMessage" with "gengxing" + its URL.
    bool announce = true;
    /// Set by the list's owner when it no longer waits: files not yet started are dropped.
    std::atomic<bool> cancelled{false};
    /// The start number of the first file of this list that failed (the queue's; none: max).
    std::atomic<std::uint64_t> failedAt{UINT64_MAX};
};

/// The worker's download handler for lists: single [url, local path] jobs are queued like a list of
/// one. Reports per file keep their order: "UpdateMessage", then its "UpdateProgress" reports, then
/// "UpdateDownload" (or "UpdateFaild", after which no further file of that list starts).
class DownloadQueue final : public IDownloadWorker, public std::enable_shared_from_this<DownloadQueue> {
public:
    static constexpr int kMaxLanes = 16;
    /// Files that may be flushed and renamed into place while the lanes receive the next ones.
    static constexpr int kSettling = 32;

    DownloadQueue(engine::WebService& web, DownloadHandler::Options options = {}, int lanes = 1);
    ~DownloadQueue() override;

    void Attach(std::mutex& workerLock, ThreadSyncEvent report) override;
    void OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) override;
    void CheckStall(WorkerAfterLock& after) override;
    void Shutdown() override;

    int Lanes() const { return m_width; }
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
        bool busy = false;                    // it has a file until that file is in place or failed
        bool receiving = false;               // its file's body is still arriving (counts as a lane)
        std::uint64_t seq = 0;                // its file's start number
    };

    std::unique_lock<std::mutex> Locked() const { return std::unique_lock<std::mutex>(*m_lock.load()); }
    /// Under the lock: gives queued files to idle lanes; their starts run after the lock.
    void StartIdleLanes(WorkerAfterLock& after);
    void OnLaneReport(std::size_t lane, const NotiData& data);
    void OnLaneReceived(std::size_t lane);
    /// One lane: file `seq` has started (its reports may follow); `announce` is its first report.
    void Register(std::uint64_t seq, std::shared_ptr<DownloadBatch> batch, std::optional<NotiData> announce);
    /// One lane: queues file `seq`'s report; it goes out once every file started before it is done.
    void Emit(std::uint64_t seq, const NotiData& data);
    /// Under m_orderMutex: sends what the files in turn hold, moving on past each finished file and
    /// past the later files of a list that failed.
    void Pump();
    ThreadSyncEvent Reporter() const;

    /// Announcements go out in the order their files were taken, even when several threads start
    /// files at once: each waits for its ticket.
    void Announce(std::uint64_t ticket, const NotiData& announce);

    std::vector<Lane> m_lanes;
    int m_width = 1;                  // bodies received at once
    bool m_ordered = true;            // one lane: reports in the order of the files
    std::uint64_t m_nextTicket = 0;   // start numbers, under the worker lock
    std::uint64_t m_nextAnnounce = 0; // announcement tickets (more lanes), under the worker lock
    std::mutex m_announceMutex;
    std::condition_variable m_announced;
    std::uint64_t m_announcedUpTo = 0;
    // One lane: the reports of files whose turn has not come (the order mutex is held while a report
    // is sent; it is never taken under the worker lock).
    struct Held {
        std::shared_ptr<DownloadBatch> batch;
        std::vector<NotiData> reports;
        bool started = false;
    };
    std::mutex m_orderMutex;
    std::uint64_t m_head = 0; // the file whose reports go out now
    std::map<std::uint64_t, Held> m_held;
    ThreadSyncEvent m_orderReport;
    std::deque<Job> m_jobs;
    std::mutex m_ownLock;
    std::atomic<std::mutex*> m_lock{&m_ownLock};
    ThreadSyncEvent m_report;
    bool m_shutDown = false;
};

} // namespace hall
