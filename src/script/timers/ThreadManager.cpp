/*
 * Runs queued jobs on one worker thread and passes their reports to a completion callback and to
 * GameEvents. AddEvent queues under m_lockObject; OnUpdate takes at most one job per pass, and
 * RunJob and the download handler, called under that lock, note in a WorkerAfterLock what is to
 * follow. That list runs once the lock is released, because its reports go through m_SyncEvent to
 * OnSyncEvent, which takes the same non-recursive mutex. Awake must set m_SyncEvent before Start
 * creates the thread that reads it.
 */
#include "script/timers/ThreadManager.h"

#include "core/Print.h"
#include "engine/Log.h"
#include "engine/web/HttpClient.h"
#include "script/timers/GameEvents.h"

#include <exception>
#include <string>

namespace hall {

// Clients are disposed first, then the steps run, then the reports go out, so the receiver of a
// report finds the other two done.
void WorkerAfterLock::Run(const ThreadSyncEvent& report) {
    for (std::shared_ptr<engine::HttpClient>& client : dispose) {
        if (client)
            client->Dispose();
        client.reset();
    }
    dispose.clear();
    for (std::function<void()>& step : then)
        step();
    then.clear();
    for (const NotiData& data : reports)
        if (report)
            report(data);
    reports.clear();
}

ThreadManager::ThreadManager() = default;

ThreadManager::~ThreadManager() {
    // A component freed without OnDestroy (never awoken) may still own a handler.
    StopWorker();
}

void ThreadManager::Awake() {
    m_SyncEvent = [this](const NotiData& data) { OnSyncEvent(data); };
}

// A stop is final: m_stop is not set back to false, so a Start after it creates no thread.
void ThreadManager::Start() {
    if (m_thread.joinable() || m_stop.load())
        return;
    m_thread = std::thread([this] { OnUpdate(); });
}

void ThreadManager::OnDestroy() {
    StopWorker();
}

// The join happens without the lock, since the worker needs the mutex to finish its pass.
// OnDestroy and the destructor can both get here; the second call finds no thread left to join.
void ThreadManager::StopWorker() {
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    // Handler and jobs are moved out under the lock but shut down and freed after it, so Shutdown
    // may take the worker lock itself.
    std::shared_ptr<IDownloadWorker> download;
    std::deque<ThreadEvent> dropped;
    {
        std::lock_guard lock(m_lockObject);
        download = std::move(m_download);
        dropped.swap(m_events);
    }
    if (download)
        download->Shutdown();
}

// The new callback also serves jobs already waiting: queue A with f, then B with g before A
// reports, and A's report goes to g.
void ThreadManager::AddEvent(ThreadEvent ev, ThreadSyncEvent func, CallbackThread where) {
    std::lock_guard lock(m_lockObject);
    m_func = Completion{std::move(func), where};
    m_events.push_back(std::move(ev));
}

void ThreadManager::SetDownloadHandler(std::shared_ptr<IDownloadWorker> handler) {
    // Attach comes before the handler is published in m_download, so the worker cannot call one
    // that has no lock or report path yet.
    if (handler)
        handler->Attach(m_lockObject, [this](const NotiData& data) { OnSyncEvent(data); });
    std::shared_ptr<IDownloadWorker> previous;
    {
        std::lock_guard lock(m_lockObject);
        previous = std::exchange(m_download, std::move(handler));
    }
    if (previous)
        previous->Shutdown();
}

bool ThreadManager::HasDownloadHandler() const {
    std::lock_guard lock(m_lockObject);
    return m_download != nullptr;
}

std::size_t ThreadManager::PendingJobs() const {
    std::lock_guard lock(m_lockObject);
    return m_events.size();
}

void ThreadManager::OnSyncEvent(const NotiData& data) {
    Completion completion;
    {
        std::lock_guard lock(m_lockObject);
        // A copy, so that the callback runs unlocked and may call AddEvent itself.
        completion = m_func;
    }
    if (completion.func) {
        if (completion.where == CallbackThread::Main) {
            // Queued ahead of the Add below, so the script function runs before the message of the
            // same report is sent.
            GameEvents::AddCall([func = std::move(completion.func), data] { func(data); });
        } else {
            try {
                completion.func(data);
            } catch (const std::exception& error) {
                engine::log::Error(std::string("ThreadManager: completion callback failed: ") + error.what());
            }
        }
    }
    GameEvents::Add(data.evName, data.evParam);
}

void ThreadManager::RunJob(const ThreadEvent& job, WorkerAfterLock& after) {
    if (job.Key == ThreadEventKey::UpdateExtract) {
        Print::LogError("Thread evParams: >>" + std::to_string(job.evParams.size()));
        after.reports.push_back(NotiData{ThreadEventKey::UpdateDownload, {}});
    } else if (job.Key == ThreadEventKey::UpdateDownload) {
        if (m_download) {
            m_download->OnDownloadFile(job.evParams, after);
        } else {
            // Without a handler the download loop would wait for this file forever.
            engine::log::Error("ThreadManager: no download handler; the download job is dropped");
            after.reports.push_back(
                NotiData{"UpdateFaild",
                         std::vector<std::string>{"no download handler", "Error>:Can not DownLoad File"}});
        }
    }
}

void ThreadManager::OnUpdate() {
    while (!m_stop.load()) {
        WorkerAfterLock after;
        {
            std::lock_guard lock(m_lockObject);
            if (!m_events.empty()) {
                // Taken off the queue before it runs, so a job that throws is logged and not tried
                // again.
                ThreadEvent job = std::move(m_events.front());
                m_events.pop_front();
                try {
                    RunJob(job, after);
                } catch (const std::exception& error) {
                    engine::log::Error(error.what());
                }
            }
            // Reached on each pass, also when no job was waiting.
            if (m_download) {
                try {
                    m_download->CheckStall(after);
                } catch (const std::exception& error) {
                    engine::log::Error(error.what());
                }
            }
        }
        // An exception that left the thread function would end the process, so the work after the
        // lock is guarded like the work under it.
        try {
            after.Run(m_SyncEvent);
        } catch (const std::exception& error) {
            engine::log::Error(error.what());
        }
        std::this_thread::sleep_for(kIterationSleep);
    }
}

} // namespace hall
