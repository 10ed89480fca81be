#pragma once
// The network thread: one curl multi handle driving every http(s) transfer, plus the pieces of local
// (file and archive) reads in between. Requests and cancellations arrive through a locked queue.

#include "engine/web/Transfer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

/// Owns the network thread. Start and Cancel may be called from any thread, also from a listener.
class WebNetwork {
public:
    WebNetwork();
    ~WebNetwork();
    WebNetwork(const WebNetwork&) = delete;
    WebNetwork& operator=(const WebNetwork&) = delete;

    /// Queues a transfer; returns its id. After Stop() the listener is told at once that it was
    /// cancelled.
    std::uint64_t Start(WebRequestOptions options, std::shared_ptr<WebTransferListener> listener,
                        std::shared_ptr<std::atomic<bool>> cancelled);
    /// Stops a transfer; its listener gets a cancelled completion unless it already completed.
    void Cancel(std::uint64_t id);
    /// Cancels every transfer and joins the thread. Idempotent.
    void Stop();
    /// Transfers queued or running.
    std::size_t ActiveCount() const { return m_active.load(); }

private:
    struct Command {
        std::uint64_t id = 0;
        bool cancel = false;
        std::unique_ptr<Transfer> transfer;
    };

    void Run();
    /// Whether starts or cancellations wait to be applied (queued from this thread's own callbacks).
    bool CommandsWaiting();
    void Apply(std::deque<Command>& commands);
    void Launch(std::uint64_t id, std::unique_ptr<Transfer> transfer);
    void Remove(std::uint64_t id);
    void DrainCurlMessages();
    void StepLocals();
    /// Completes a finished file download on a completion thread: its flush to disk then holds up
    /// neither the other transfers nor the next file.
    void CompleteLater(std::unique_ptr<Transfer> transfer, CURLcode code);
    void RunCompletions();
    void StopCompletions();

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::deque<Command> m_commands;
    bool m_stopping = false;
    std::uint64_t m_nextId = 1;
    std::atomic<std::size_t> m_active{0};
    // Network-thread only.
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> m_transfers;
    std::unordered_map<CURL*, std::uint64_t> m_byEasy;
    std::thread m_thread;
    std::atomic<std::thread::id> m_runner{}; // the network thread, once it runs

    static constexpr std::size_t kCompletionThreads = 32;
    std::mutex m_completionMutex;
    std::condition_variable m_completionReady;
    std::deque<std::pair<std::unique_ptr<Transfer>, CURLcode>> m_completions;
    std::vector<std::thread> m_completionThreads;
    bool m_completionStop = false;
};

} // namespace engine
