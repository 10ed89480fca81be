/*
 * Runs queued transfers on one background thread. Start and Cancel append commands under a mutex
 * and wake that thread; Run swaps the queue out, applies it, lets curl move its data, gives each
 * local transfer one step and then waits. m_transfers owns the running transfers by id, m_byEasy
 * leads from a curl handle back to that id, and both are touched by the network thread alone. A
 * transfer leaves the maps and the active count before its listener hears of the end. Successful
 * http(s) file downloads are completed by a pool of threads, other running transfers on the
 * network thread itself.
 */
#include "engine/web/WebNetwork.h"

#include "engine/Log.h"

#include <vector>

namespace engine {
namespace {

constexpr int kIdleWaitMs = 500;

} // namespace

// The thread starts last, in the body, because Run uses m_multi and also members declared after
// m_thread, which must be constructed by then.
WebNetwork::WebNetwork() {
    InitWebGlobal();
    m_multi = curl_multi_init();
    if (!m_multi)
        log::Error("web: cannot create the transfer multiplexer; every fetch will fail");
    m_thread = std::thread([this] { Run(); });
}

// The multi handle is freed after Stop, since the network thread uses it until it is joined.
WebNetwork::~WebNetwork() {
    Stop();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

std::uint64_t WebNetwork::Start(WebRequestOptions options, std::shared_ptr<WebTransferListener> listener,
                                std::shared_ptr<std::atomic<bool>> cancelled) {
    if (!cancelled)
        cancelled = std::make_shared<std::atomic<bool>>(false);
    auto transfer = std::make_unique<Transfer>(std::move(options), std::move(listener), std::move(cancelled));
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        if (!m_stopping) {
            // Counted under the same lock as the push, so the network thread cannot take the
            // command and lower the count before it was raised.
            m_active.fetch_add(1);
            m_commands.push_back(Command{id, false, std::move(transfer)});
        }
    }
    // The pointer is still set only when stopping kept it out of the queue. It then ends here, on
    // the caller's thread and outside the lock, so its listener may call back into this class.
    if (transfer) {
        transfer->Abort("web service stopped");
        return id;
    }
    // A start from a callback of this thread (the next file of a list) is picked up before it waits.
    if (m_multi && m_runner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        curl_multi_wakeup(m_multi);
    return id;
}

void WebNetwork::Cancel(std::uint64_t id) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_commands.push_back(Command{id, true, nullptr});
    }
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void WebNetwork::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_multi)
        curl_multi_wakeup(m_multi);
    // A listener may call Stop from the network thread, which cannot join itself; Run then sees
    // the flag on its next pass.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // Follows the join, so downloads the network thread handed over during its last pass are
    // already queued when the pool is told to end.
    StopCompletions();
}

void WebNetwork::CompleteLater(std::unique_ptr<Transfer> transfer, CURLcode code) {
    {
        std::lock_guard lock(m_completionMutex);
        if (!m_completionStop) {
            // The pool is created at the first finished file download, so a process that downloads
            // no files never starts these threads.
            if (m_completionThreads.empty())
                for (std::size_t i = 0; i < kCompletionThreads; ++i)
                    m_completionThreads.emplace_back([this] { RunCompletions(); });
            m_completions.emplace_back(std::move(transfer), code);
        }
    }
    // Still owned here means the pool has stopped, so the completion runs on the calling thread
    // instead of being lost.
    if (transfer) {
        transfer->Complete(code);
        return;
    }
    m_completionReady.notify_one();
}

void WebNetwork::RunCompletions() {
    for (;;) {
        std::pair<std::unique_ptr<Transfer>, CURLcode> job;
        {
            std::unique_lock lock(m_completionMutex);
            m_completionReady.wait(lock, [this] { return m_completionStop || !m_completions.empty(); });
            if (m_completions.empty())
                return; // stopping, nothing left
            job = std::move(m_completions.front());
            m_completions.pop_front();
        }
        job.first->Complete(job.second);
        job.first.reset();
    }
}

void WebNetwork::StopCompletions() {
    // Swapping the threads out lets the joins run without the lock, which the workers need to
    // empty the queue. A second call finds no threads to join.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_completionMutex);
        m_completionStop = true;
        threads.swap(m_completionThreads);
    }
    m_completionReady.notify_all();
    // Finished downloads still queued are completed before the threads end.
    for (std::thread& t : threads)
        if (t.get_id() != std::this_thread::get_id())
            t.join();
        else
            t.detach();
}

bool WebNetwork::CommandsWaiting() {
    std::lock_guard lock(m_mutex);
    return !m_commands.empty();
}

void WebNetwork::Run() {
    // Stored by the thread itself, as m_thread may not be assigned yet. Until then the default id
    // matches no running thread, so Start does wake the poll.
    m_runner.store(std::this_thread::get_id());
    for (;;) {
        std::deque<Command> commands;
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            // Commands are applied after the lock is released: listeners called on the way may use
            // Start or Cancel, which lock the same mutex.
            commands.swap(m_commands);
            stopping = m_stopping;
        }
        if (stopping) {
            // Queued starts never begin; running transfers end as cancelled.
            for (Command& command : commands) {
                if (command.transfer) {
                    m_active.fetch_sub(1);
                    command.transfer->Abort();
                }
            }
            // Remove erases from m_transfers, so the ids are copied before any of them is removed.
            std::vector<std::uint64_t> ids;
            for (const auto& entry : m_transfers)
                ids.push_back(entry.first);
            for (std::uint64_t id : ids)
                Remove(id);
            return;
        }
        Apply(commands);
        // Without a multi handle there is nothing to poll, so local transfers advance between 10
        // ms sleeps, and Launch turns http(s) ones away.
        if (!m_multi) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            StepLocals();
            continue;
        }
        int running = 0;
        curl_multi_perform(m_multi, &running);
        DrainCurlMessages();
        StepLocals();
        bool busyLocally = false;
        for (const auto& entry : m_transfers)
            busyLocally = busyLocally || entry.second->Easy() == nullptr;
        // With a local body in progress or commands waiting the timeout is 0, so the loop goes
        // straight on. Otherwise it sleeps up to 500 ms, cut short by socket activity or a wakeup.
        curl_multi_poll(m_multi, nullptr, 0, busyLocally || CommandsWaiting() ? 0 : kIdleWaitMs, nullptr);
    }
}

void WebNetwork::Apply(std::deque<Command>& commands) {
    for (Command& command : commands) {
        if (command.cancel)
            Remove(command.id);
        else
            Launch(command.id, std::move(command.transfer));
    }
}

void WebNetwork::Launch(std::uint64_t id, std::unique_ptr<Transfer> transfer) {
    if (!transfer->Begin()) {
        m_active.fetch_sub(1);
        transfer->Complete();
        return;
    }
    if (CURL* easy = transfer->Easy()) {
        CURLMcode code = m_multi ? curl_multi_add_handle(m_multi, easy) : CURLM_BAD_HANDLE;
        if (code != CURLM_OK) {
            m_active.fetch_sub(1);
            transfer->Abort(std::string("cannot start transfer: ") + curl_multi_strerror(code));
            return;
        }
        // Only http(s) transfers are entered here; a local one has no handle and is found by
        // StepLocals.
        m_byEasy[easy] = id;
    }
    m_transfers[id] = std::move(transfer);
}

// Cancels one transfer (unknown ids are ones that already ended).
void WebNetwork::Remove(std::uint64_t id) {
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    m_transfers.erase(it);
    if (CURL* easy = transfer->Easy()) {
        // The handle must leave the multi handle before the transfer that holds it is destroyed at
        // the end of this function.
        curl_multi_remove_handle(m_multi, easy);
        m_byEasy.erase(easy);
    }
    m_active.fetch_sub(1);
    transfer->Abort();
}

void WebNetwork::DrainCurlMessages() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Handle and result are copied first, because removing the handle from the multi handle
        // invalidates the message.
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        auto found = m_byEasy.find(easy);
        if (found == m_byEasy.end())
            continue;
        std::uint64_t id = found->second;
        m_byEasy.erase(found);
        curl_multi_remove_handle(m_multi, easy);
        auto it = m_transfers.find(id);
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        m_transfers.erase(it);
        m_active.fetch_sub(1);
        if (transfer->WritesFile() && code == CURLE_OK)
            CompleteLater(std::move(transfer), code);
        else
            transfer->Complete(code);
    }
}

void WebNetwork::StepLocals() {
    // Finished ids are collected first, since erasing inside the loop would invalidate its
    // iterator.
    std::vector<std::uint64_t> finished;
    for (auto& [id, transfer] : m_transfers)
        if (!transfer->Easy() && transfer->StepLocal())
            finished.push_back(id);
    for (std::uint64_t id : finished) {
        auto it = m_transfers.find(id);
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        m_transfers.erase(it);
        m_active.fetch_sub(1);
        transfer->Complete();
    }
}

} // namespace engine
