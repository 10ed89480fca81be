/*
 * Hands the files of download lists to a pool of DownloadHandler lanes. Jobs enter through
 * OnDownloadFile, and StartIdleLanes gives out more when OnLaneReceived or OnLaneReport learns
 * that a body has arrived or a file has ended. With one lane, Register and Emit store reports in
 * m_held under the file's start number and Pump sends them in number order; with more lanes they
 * pass straight through. The worker lock guards lanes and jobs, m_orderMutex the held reports.
 * Pump may take the worker lock while holding m_orderMutex, so taking them the other way round
 * could deadlock.
 */
#include "update/DownloadQueue.h"

#include "engine/Log.h"
#include "engine/web/BodySink.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace hall {

namespace {

bool EndsFile(const NotiData& data) {
    return data.evName == "UpdateDownload" || data.evName == "UpdateFaild";
}

} // namespace

// Matches by text: the suffix and 33 characters (a dot and 32 digits) are cut off a found name,
// and folder plus rest must equal the item's local path exactly.
void DownloadBatch::MarkFresh() {
    // Unfinished bodies are "<name>.<digest>.resume" (engine/web/BodySink.h).
    const std::size_t suffix = engine::kResumableDownloadSuffix.size() + 33;
    std::set<std::string> folders;
    std::set<std::string> unfinished; // target paths with an unfinished body beside them
    for (const Item& item : items)
        if (std::size_t slash = item.local.rfind('/'); slash != std::string::npos)
            folders.insert(item.local.substr(0, slash));
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.size() > suffix && name.ends_with(engine::kResumableDownloadSuffix))
                unfinished.insert(folder + "/" + name.substr(0, name.size() - suffix));
        }
        // A folder that does not exist holds no unfinished body and passes; another error leaves
        // the marks of all items as they were.
        if (ec && ec != std::errc::no_such_file_or_directory)
            return; // unreadable: every download looks for itself
    }
    for (Item& item : items)
        item.fresh = item.local.rfind('/') != std::string::npos && !unfinished.contains(item.local);
}

DownloadQueue::DownloadQueue(engine::WebService& web, DownloadHandler::Options options, int lanes) {
    m_width = std::clamp(lanes, 1, kMaxLanes);
    m_ordered = m_width == 1;
    // One after the other, a give-up carries over to the next file whichever handler takes it.
    auto failures = std::make_shared<int>(0);
    // A width of 1 gives 1 + 32 = 33 handlers. The spare ones let receiving go on while finished
    // bodies are still being put in place.
    for (int i = 0; i < m_width + kSettling; ++i) {
        auto handler = std::make_shared<DownloadHandler>(web, options);
        if (m_ordered)
            handler->ShareFailedAttempts(failures);
        m_lanes.push_back(Lane{std::move(handler), nullptr, false, false, 0});
    }
}

DownloadQueue::~DownloadQueue() {
    Shutdown();
}

void DownloadQueue::Attach(std::mutex& workerLock, ThreadSyncEvent report) {
    m_lock = &workerLock;
    m_report = std::move(report);
    // Weak, because the queue owns the handlers and a strong reference in their callbacks would
    // form a cycle. The queue must itself be held by a shared_ptr, or the callbacks find nothing.
    std::weak_ptr<DownloadQueue> weak = weak_from_this();
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        m_lanes[i].handler->SetOnReceived([weak, i] {
            if (auto self = weak.lock())
                self->OnLaneReceived(i);
        });
        m_lanes[i].handler->Attach(workerLock, [weak, i](const NotiData& data) {
            if (auto self = weak.lock())
                self->OnLaneReport(i, data);
        });
    }
}

std::size_t DownloadQueue::Waiting() const {
    auto lock = Locked();
    return m_jobs.size();
}

ThreadSyncEvent DownloadQueue::Reporter() const {
    auto lock = Locked();
    return m_report;
}

void DownloadQueue::OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) {
    if (m_shutDown)
        return;
    const auto* batch =
        evParams.size() == 1 ? std::any_cast<std::shared_ptr<DownloadBatch>>(&evParams[0]) : nullptr;
    // A lone null batch pointer takes the else branch, and the handler later refuses it as bad
    // parameters.
    if (batch && *batch) {
        for (std::size_t i = 0; i < (*batch)->items.size(); ++i)
            m_jobs.push_back(Job{*batch, i, {}});
    } else {
        m_jobs.push_back(Job{nullptr, 0, evParams});
    }
    StartIdleLanes(after);
}

void DownloadQueue::StartIdleLanes(WorkerAfterLock& after) {
    // A lane that is busy but no longer receiving is not counted: with a width of 1 and lane 0
    // still placing its file, lane 1 may take the next.
    int receiving = static_cast<int>(
        std::count_if(m_lanes.begin(), m_lanes.end(), [](const Lane& lane) { return lane.receiving; }));
    std::weak_ptr<DownloadQueue> weak = weak_from_this();
    for (Lane& lane : m_lanes) {
        while (!lane.busy && receiving < m_width && !m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job.batch && job.batch->cancelled.load())
                continue;
            std::vector<std::any> params = job.params;
            // Taken after the cancelled test, because Pump steps through the numbers one by one
            // and would stay at one that no file registers.
            const std::uint64_t seq = m_nextTicket++;
            std::optional<NotiData> announce;
            bool fresh = false;
            if (job.batch) {
                const DownloadBatch::Item& item = job.batch->items[job.index];
                params = {item.url, item.local};
                fresh = item.fresh;
                if (job.batch->announce)
                    announce = NotiData{"UpdateMessage", std::string("gengxing") + item.url};
            }
            // Announced before the start, so nothing of this file is reported ahead of it.
            if (m_ordered) {
                // Registered even without an announcement, since Pump does not go past a number
                // until it is marked started.
                after.then.push_back([weak, seq, batch = job.batch, announce] {
                    if (auto self = weak.lock())
                        self->Register(seq, batch, announce);
                });
            } else if (announce) {
                // These tickets count announced files alone: Announce waits for all earlier
                // tickets, so a number without an announcement would block the rest.
                after.then.push_back([weak, ticket = m_nextAnnounce++, announce] {
                    if (auto self = weak.lock())
                        self->Announce(ticket, *announce);
                });
            }
            lane.busy = true;
            lane.receiving = true;
            lane.batch = job.batch;
            lane.seq = seq;
            ++receiving;
            const std::size_t reported = after.reports.size();
            lane.handler->SetNextFileFresh(fresh);
            lane.handler->OnDownloadFile(params, after);
            // A job refused at once (bad parameters) reported its failure here: the lane is free.
            if (after.reports.size() > reported) {
                lane.busy = false;
                lane.receiving = false;
                lane.batch = nullptr;
                --receiving;
                if (m_ordered) {
                    // Moved to Emit, so the refusal waits behind files started earlier and follows
                    // this file's own Register step.
                    std::vector<NotiData> refused(
                        after.reports.begin() + static_cast<std::ptrdiff_t>(reported), after.reports.end());
                    after.reports.resize(reported);
                    after.then.push_back([weak, seq, refused] {
                        if (auto self = weak.lock())
                            for (const NotiData& data : refused)
                                self->Emit(seq, data);
                    });
                }
            }
        }
    }
}

void DownloadQueue::Announce(std::uint64_t ticket, const NotiData& announce) {
    ThreadSyncEvent report = Reporter();
    std::unique_lock lock(m_announceMutex);
    m_announced.wait(lock, [&] { return m_announcedUpTo == ticket; });
    // Delivered while holding the ticket, so the next one cannot overtake it.
    if (report)
        report(announce);
    // Advanced even when there is no report target, or threads waiting for later tickets would
    // hang.
    ++m_announcedUpTo;
    m_announced.notify_all();
}

void DownloadQueue::Register(std::uint64_t seq, std::shared_ptr<DownloadBatch> batch,
                             std::optional<NotiData> announce) {
    std::lock_guard lock(m_orderMutex);
    if (seq < m_head)
        return;
    Held& held = m_held[seq];
    held.batch = std::move(batch);
    held.started = true;
    // Put in front, because Emit may already have stored reports for this number.
    if (announce)
        held.reports.insert(held.reports.begin(), std::move(*announce));
    Pump();
}

void DownloadQueue::Emit(std::uint64_t seq, const NotiData& data) {
    std::lock_guard lock(m_orderMutex);
    if (seq < m_head)
        return; // a later file of a list that failed: the scripts never heard of it
    m_held[seq].reports.push_back(data);
    Pump();
}

// The report target is called with m_orderMutex held, which keeps threads from mixing their
// reports; it must not call back into Register or Emit on the same thread.
void DownloadQueue::Pump() {
    if (!m_orderReport)
        m_orderReport = Reporter();
    for (;;) {
        auto it = m_held.find(m_head);
        if (it == m_held.end() || !it->second.started)
            return;
        Held& held = it->second;
        // If file 5 failed, its own reports still pass at m_head 5 (5 < 5 is false), while files 6
        // and 7 of that list are dropped unsent when their turn comes.
        if (held.batch && held.batch->failedAt.load() < m_head) {
            // After a failure no further file of that list starts, as far as the scripts can tell.
            m_held.erase(it);
            ++m_head;
            continue;
        }
        bool ended = false;
        for (const NotiData& data : held.reports) {
            if (m_orderReport)
                m_orderReport(data);
            if (EndsFile(data)) {
                ended = true;
                break;
            }
        }
        held.reports.clear();
        // The file is still running: m_head stays, and its later reports go out as Emit brings
        // them. Once it ends, the loop goes on to what the next file has stored.
        if (!ended)
            return;
        m_held.erase(it);
        ++m_head;
    }
}

void DownloadQueue::OnLaneReceived(std::size_t index) {
    WorkerAfterLock after;
    ThreadSyncEvent report;
    {
        auto lock = Locked();
        if (m_shutDown || index >= m_lanes.size() || !m_lanes[index].receiving)
            return;
        // The lane stays busy until its file is in place; clearing this mark is what lets another
        // lane start.
        m_lanes[index].receiving = false;
        report = m_report;
        StartIdleLanes(after);
    }
    after.Run(report);
}

void DownloadQueue::OnLaneReport(std::size_t index, const NotiData& data) {
    const bool finished = data.evName == "UpdateDownload";
    const bool failed = data.evName == "UpdateFaild";
    ThreadSyncEvent report;
    std::uint64_t seq = 0;
    std::shared_ptr<DownloadBatch> batch;
    {
        auto lock = Locked();
        report = m_report;
        if (index < m_lanes.size()) {
            seq = m_lanes[index].seq;
            batch = m_lanes[index].batch;
        }
    }
    // Keeps the lowest failed number: after 7, a failure of 5 replaces it, and a later 6 changes
    // nothing. It is set before Emit, whose Pump reads it to drop the later files.
    if (failed && batch) {
        std::uint64_t first = batch->failedAt.load();
        while (seq < first && !batch->failedAt.compare_exchange_weak(first, seq)) {
        }
    }
    // The file's own report first: the next file is announced after it.
    if (m_ordered)
        Emit(seq, data);
    else if (report)
        report(data);
    if (!finished && !failed)
        return;
    WorkerAfterLock after;
    {
        auto lock = Locked();
        if (m_shutDown || index >= m_lanes.size())
            return;
        Lane& lane = m_lanes[index];
        lane.batch = nullptr;
        lane.busy = false;
        lane.receiving = false;
        if (failed && batch) {
            // The list waits for the file that failed; none of its later files starts (a retry
            // queues a new list), and those already under way no longer hold up the lanes.
            std::erase_if(m_jobs, [&](const Job& job) { return job.batch == batch; });
            for (Lane& other : m_lanes)
                if (other.batch == batch && other.seq > seq)
                    other.receiving = false;
        }
        StartIdleLanes(after);
    }
    after.Run(report);
}

// Idle lanes are included, because a handler hands over its retired clients for disposal here.
void DownloadQueue::CheckStall(WorkerAfterLock& after) {
    for (Lane& lane : m_lanes)
        lane.handler->CheckStall(after);
}

void DownloadQueue::Shutdown() {
    {
        auto lock = Locked();
        m_shutDown = true;
        m_jobs.clear();
    }
    // Called without the lock, which the handlers take themselves. m_shutDown is already set, so
    // callbacks finishing meanwhile start no further file.
    for (Lane& lane : m_lanes)
        lane.handler->Shutdown();
    {
        auto lock = Locked();
        m_report = nullptr;
    }
    {
        std::lock_guard lock(m_orderMutex);
        m_held.clear();
        m_orderReport = nullptr;
    }
    m_lock.store(&m_ownLock);
}

} // namespace hall
