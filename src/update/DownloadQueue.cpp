#include "update/DownloadQueue.h"

#include "engine/Log.h"

#include <algorithm>

namespace hall {

DownloadQueue::DownloadQueue(engine::WebService& web, DownloadHandler::Options options, int lanes) {
    lanes = std::clamp(lanes, 1, kMaxLanes);
    for (int i = 0; i < lanes; ++i)
        m_lanes.push_back(Lane{std::make_shared<DownloadHandler>(web, options), nullptr, false});
}

DownloadQueue::~DownloadQueue() {
    Shutdown();
}

void DownloadQueue::Attach(std::mutex& workerLock, ThreadSyncEvent report) {
    m_lock = &workerLock;
    m_report = std::move(report);
    std::weak_ptr<DownloadQueue> weak = weak_from_this();
    for (std::size_t i = 0; i < m_lanes.size(); ++i)
        m_lanes[i].handler->Attach(workerLock, [weak, i](const NotiData& data) {
            if (auto self = weak.lock())
                self->OnLaneReport(i, data);
        });
}

std::size_t DownloadQueue::Waiting() const {
    auto lock = Locked();
    return m_jobs.size();
}

void DownloadQueue::OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) {
    if (m_shutDown)
        return;
    const auto* batch =
        evParams.size() == 1 ? std::any_cast<std::shared_ptr<DownloadBatch>>(&evParams[0]) : nullptr;
    if (batch && *batch) {
        for (std::size_t i = 0; i < (*batch)->items.size(); ++i)
            m_jobs.push_back(Job{*batch, i, {}});
    } else {
        m_jobs.push_back(Job{nullptr, 0, evParams});
    }
    StartIdleLanes(after);
}

void DownloadQueue::StartIdleLanes(WorkerAfterLock& after) {
    for (Lane& lane : m_lanes) {
        while (!lane.busy && !m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job.batch && job.batch->cancelled.load())
                continue;
            std::vector<std::any> params = job.params;
            if (job.batch) {
                const DownloadBatch::Item& item = job.batch->items[job.index];
                params = {item.url, item.local};
                // Announced before the start, so nothing of this file is reported ahead of it.
                if (job.batch->announce) {
                    std::uint64_t ticket = m_nextTicket++;
                    std::weak_ptr<DownloadQueue> weak = weak_from_this();
                    after.then.push_back([weak, ticket, url = item.url] {
                        if (auto self = weak.lock())
                            self->Announce(ticket, url);
                    });
                }
            }
            lane.busy = true;
            lane.batch = job.batch;
            const std::size_t reported = after.reports.size();
            lane.handler->OnDownloadFile(params, after);
            // A job refused at once (bad parameters) reported its failure here: the lane is free.
            if (after.reports.size() > reported) {
                lane.busy = false;
                lane.batch = nullptr;
            }
        }
    }
}

void DownloadQueue::Announce(std::uint64_t ticket, const std::string& url) {
    ThreadSyncEvent report;
    {
        auto lock = Locked();
        report = m_report;
    }
    std::unique_lock lock(m_announceMutex);
    m_announced.wait(lock, [&] { return m_announcedUpTo == ticket; });
    // Delivered while holding the ticket, so the next one cannot overtake it.
    if (report)
        report(NotiData{"UpdateMessage", std::string("gengxing") + url});
    ++m_announcedUpTo;
    m_announced.notify_all();
}

void DownloadQueue::OnLaneReport(std::size_t index, const NotiData& data) {
    ThreadSyncEvent report;
    {
        auto lock = Locked();
        report = m_report;
    }
    // The file's own report first: the next file is announced after it.
    if (report)
        report(data);
    const bool finished = data.evName == "UpdateDownload";
    const bool failed = data.evName == "UpdateFaild";
    if (!finished && !failed)
        return;
    WorkerAfterLock after;
    {
        auto lock = Locked();
        if (m_shutDown || index >= m_lanes.size())
            return;
        Lane& lane = m_lanes[index];
        std::shared_ptr<DownloadBatch> batch = std::move(lane.batch);
        lane.busy = false;
        if (failed && batch) {
            // The list waits for the file that failed; none of its later files starts (a retry
            // queues a new list).
            std::erase_if(m_jobs, [&](const Job& job) { return job.batch == batch; });
        }
        StartIdleLanes(after);
    }
    after.Run(report);
}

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
    for (Lane& lane : m_lanes)
        lane.handler->Shutdown();
    {
        auto lock = Locked();
        m_report = nullptr;
    }
    m_lock.store(&m_ownLock);
}

} // namespace hall
