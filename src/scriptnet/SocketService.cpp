#include "scriptnet/SocketService.h"

#include "engine/Log.h"

#include <asio/post.hpp>
#include <pthread.h>

namespace hall {

SocketService::SocketService() : m_work(asio::make_work_guard(m_io)) {
    m_thread = std::thread([this] { Run(); });
}

SocketService::~SocketService() {
    Stop();
}

void SocketService::Post(std::function<void()> task) {
    if (m_stopped.load()) {
        task();
        return;
    }
    asio::post(m_io, std::move(task));
}

void SocketService::Run() {
    pthread_setname_np(pthread_self(), "scriptnet");
    for (;;) {
        try {
            m_io.run();
            return;
        } catch (const std::exception& e) {
            // A completion must not end the thread that all connections share.
            engine::log::Error(std::string("script socket thread: ") + e.what());
        }
    }
}

void SocketService::Stop() {
    if (m_stopped.exchange(true))
        return;
    m_work.reset();
    m_io.stop();
    if (m_thread.joinable())
        m_thread.join();
    // The thread is gone: what it left queued runs here, one thread as before.
    m_io.restart();
    try {
        m_io.poll();
    } catch (const std::exception& e) {
        engine::log::Error(std::string("script socket shutdown: ") + e.what());
    }
}

} // namespace hall
