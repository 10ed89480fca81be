#include "scriptnet/SocketEvents.h"

namespace hall {

engine::MainThreadQueue<SocketEvent>& SocketEvents() {
    static engine::MainThreadQueue<SocketEvent> queue;
    return queue;
}

} // namespace hall
