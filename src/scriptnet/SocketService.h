#pragma once
// SocketService: the network thread of the script socket client. It runs every connect, read and
// write completion of the clients; completions never call scripts, they queue events instead.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <functional>
#include <thread>

namespace hall {

/// One io_context and the thread that runs it. Every operation on a client's socket runs on that
/// thread, so socket objects are never touched by two threads.
class SocketService {
public:
    SocketService();
    /// Stop() if it was not called.
    ~SocketService();
    SocketService(const SocketService&) = delete;
    SocketService& operator=(const SocketService&) = delete;

    asio::io_context& Context() { return m_io; }
    /// Runs `task` on the network thread; once the service has stopped, at once on the caller's
    /// thread (there is no other thread left). Never call it holding a lock that `task` takes.
    void Post(std::function<void()> task);

    /// Stops the thread and joins it, then runs on the calling thread what was already queued (the
    /// closes of the clients and the completions they cancel), so no completion keeps a client alive.
    /// Idempotent; main thread.
    void Stop();
    bool Stopped() const { return m_stopped.load(); }

private:
    void Run();

    asio::io_context m_io{1};
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
    std::atomic<bool> m_stopped{false};
};

} // namespace hall
