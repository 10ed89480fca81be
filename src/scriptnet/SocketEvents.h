#pragma once
// The socket event queue (NetworkManager.sEvents under its lock): the only hand-over from the network
// thread to the main thread.

#include "engine/MainThreadQueue.h"
#include "scriptnet/Package.h"

namespace hall {

/// Process-wide, like the static queue it stands for; any thread may push.
engine::MainThreadQueue<SocketEvent>& SocketEvents();

} // namespace hall
