#pragma once
// The socket event queue (NetworkManager.sEvents under its lock): the only hand-over from the network
// thread to the main thread.

#include "engine/MainThreadQueue.h"
#include "gamenet/ReceivedBody.h"
#include "scriptnet/Package.h"

#include <cstdint>
#include <variant>

namespace hall {

/// A received message as the network thread queues it: where its body lies in the bytes of the read
/// that brought it, which that read's messages share. Its package is made on the main thread when it
/// is delivered (ToSocketEvent): the scripts' collector frees packages there, and freeing memory that
/// another thread allocated costs several times a local free and contends with that thread.
struct ReceivedMessage {
    ReceivedBody body;
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    std::uint16_t socketID = 0;
};

/// One entry of the queue: an event with its package, or a received message.
using QueuedSocketEvent = std::variant<SocketEvent, ReceivedMessage>;

/// The (code, package) pair an entry stands for; a received message is (Login, a package whose
/// read-mode buffer holds a copy of its body).
SocketEvent ToSocketEvent(QueuedSocketEvent&& entry);

/// Process-wide, like the static queue it stands for; any thread may push.
engine::MainThreadQueue<QueuedSocketEvent>& SocketEvents();

} // namespace hall
