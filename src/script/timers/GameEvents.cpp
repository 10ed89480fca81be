/*
 * Collects events from different threads in one process-wide queue and delivers them when Drain is
 * called. Add queues a named event with data, AddCall a plain function; both go through Push under
 * the lock. Drain takes the whole queue at once and runs it with the lock released, so a handler
 * may add further events.
 */
#include "script/timers/GameEvents.h"

#include "binding/ScriptGuard.h"
#include "core/Facade.h"
#include "engine/Log.h"

#include <deque>
#include <mutex>

namespace hall {

namespace {

struct Queue {
    std::mutex obj; // guards sEvents
    std::deque<GameEvent> sEvents;
};

Queue& TheQueue() {
    static Queue queue; // thread-safe static initialisation; lives to the end of the process
    return queue;
}

void Push(GameEvent event) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.obj);
    queue.sEvents.push_back(std::move(event));
}

std::string Where(const GameEvent& event) {
    return event.call ? std::string("GameManager event (worker callback)")
                      : "GameManager event " + event.name;
}

// A stored call takes precedence over the name. With neither a call nor a sender, the event is
// dropped.
void Deliver(GameEvent& event, const GameEvents::Sender& send) {
    binding::GuardScriptCall(Where(event), [&] {
        if (event.call)
            event.call();
        else if (send)
            send(event.name, event.data);
    });
}

} // namespace

void GameEvents::Add(std::string name, std::any data) {
    Push(GameEvent{std::move(name), std::move(data), {}});
}

// An empty function is not queued.
void GameEvents::AddCall(std::function<void()> call) {
    if (call)
        Push(GameEvent{{}, {}, std::move(call)});
}

std::size_t GameEvents::Drain(const Sender& send) {
    Queue& queue = TheQueue();
    std::size_t delivered = 0;
    // Events added during delivery are picked up by the next round. The limit keeps handlers that
    // add events each time from holding the caller forever.
    for (std::size_t round = 0; round < kMaxDrainRounds; ++round) {
        std::deque<GameEvent> batch;
        {
            std::lock_guard lock(queue.obj);
            // The swap keeps the lock short and leaves the queue empty for new events.
            batch.swap(queue.sEvents);
        }
        if (batch.empty())
            return delivered;
        for (GameEvent& event : batch) {
            Deliver(event, send);
            ++delivered;
        }
    }
    engine::log::Warning("GameManager: events kept coming while the queue was drained; the rest waits "
                         "for the next frame");
    return delivered;
}

std::size_t GameEvents::Drain() {
    return Drain([](const std::string& name, const std::any& data) {
        AppFacade::Instance().SendMessageCommand(name, data);
    });
}

std::size_t GameEvents::Size() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.obj);
    return queue.sEvents.size();
}

void GameEvents::Clear() {
    // Declared outside the locked block, so the events are destroyed after the lock is released; a
    // destructor that adds an event would otherwise block on it.
    std::deque<GameEvent> dropped;
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.obj);
        dropped.swap(queue.sEvents);
    }
}

} // namespace hall
