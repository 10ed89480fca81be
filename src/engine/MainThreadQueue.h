#pragma once
// A locked queue for handing items from any thread to the main thread, drained once per frame.

#include "engine/Log.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace engine {

/// Push from any thread; Drain on the main thread. The drain takes the queued items out under the
/// lock, releases it, delivers them in order, and repeats until the queue is empty, so items pushed
/// during delivery (also by the handler itself) go out in the same drain. No lock is held while the
/// handler runs. A handler exception is logged and delivery goes on with the next item.
template <class T>
class MainThreadQueue {
public:
    /// Bounds one drain so that a handler re-queueing forever cannot stall the frame; what is left
    /// waits for the next drain.
    static constexpr std::size_t kDefaultMaxRounds = 10000;

    void Push(T item) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }

    /// Moves every item of `items` in, in order, under one lock; `items` is left empty.
    template <class Container>
    void PushAll(Container& items) {
        if (items.empty()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            for (auto& item : items) {
                m_items.push_back(std::move(item));
            }
        }
        items.clear();
    }

    /// Returns the number of items delivered.
    template <class Handler>
    std::size_t Drain(Handler&& handler, std::size_t maxRounds = kDefaultMaxRounds) {
        return DrainBatches(
            [&handler](std::deque<T>& batch) {
                for (T& item : batch) {
                    try {
                        handler(std::move(item));
                    } catch (const std::exception& e) {
                        LogFailure(e.what());
                    } catch (...) {
                        LogFailure(nullptr);
                    }
                }
            },
            maxRounds);
    }

    /// As Drain, but each round's items go to `handler` together (a std::deque<T>&, in order), for a
    /// receiver that does what is the same for all of them once. The handler delivers every item;
    /// if it throws, that is logged and the items of the round it did not deliver are dropped.
    /// Returns the number of items taken out.
    template <class Handler>
    std::size_t DrainBatches(Handler&& handler, std::size_t maxRounds = kDefaultMaxRounds) {
        std::size_t delivered = 0;
        for (std::size_t round = 0; round < maxRounds; ++round) {
            std::deque<T> batch;
            {
                std::lock_guard lock(m_mutex);
                batch.swap(m_items);
            }
            if (batch.empty()) {
                return delivered;
            }
            delivered += batch.size();
            try {
                handler(batch);
            } catch (const std::exception& e) {
                LogFailure(e.what());
            } catch (...) {
                LogFailure(nullptr);
            }
        }
        log::Warning(
            "Main-thread queue: items kept coming during delivery; the rest waits for the next frame");
        return delivered;
    }

    std::size_t Size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    bool Empty() const { return Size() == 0; }
    void Clear() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_mutex);
            dropped.swap(m_items);
        }
    }

private:
    static void LogFailure(const char* what) {
        if (what) {
            log::Exception(std::string("Main-thread queue handler failed: ") + what);
        } else {
            log::Exception("Main-thread queue handler failed with an unknown exception");
        }
    }

    mutable std::mutex m_mutex;
    std::deque<T> m_items;
};

} // namespace engine
