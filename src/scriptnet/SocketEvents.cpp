/*
 * Turns queue entries into (code, package) pairs and holds the one queue, created on first use.
 */
#include "scriptnet/SocketEvents.h"

#include "scriptnet/Protocal.h"

namespace hall {

SocketEvent ToSocketEvent(QueuedSocketEvent&& entry) {
    if (SocketEvent* event = std::get_if<SocketEvent>(&entry))
        return std::move(*event);
    const ReceivedMessage& message = std::get<ReceivedMessage>(entry);
    // The span points into shared bytes that entry keeps alive until they are copied.
    return {Protocal::Login, ReceivedPackage(message.main, message.sub, message.body.Span(), message.socketID)};
}

engine::MainThreadQueue<QueuedSocketEvent>& SocketEvents() {
    static engine::MainThreadQueue<QueuedSocketEvent> queue;
    return queue;
}

} // namespace hall
