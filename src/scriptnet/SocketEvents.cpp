#include "scriptnet/SocketEvents.h"

#include "scriptnet/Protocal.h"

namespace hall {

SocketEvent ToSocketEvent(QueuedSocketEvent&& entry) {
    if (SocketEvent* event = std::get_if<SocketEvent>(&entry))
        return std::move(*event);
    const ReceivedMessage& message = std::get<ReceivedMessage>(entry);
    std::shared_ptr<ByteBuffer> buffer = ByteBuffer::ReadCopyOf(message.body.Span());
    return {Protocal::Login, std::make_shared<Package>(message.main, message.sub, std::move(buffer),
                                                       message.body.size, message.socketID)};
}

engine::MainThreadQueue<QueuedSocketEvent>& SocketEvents() {
    static engine::MainThreadQueue<QueuedSocketEvent> queue;
    return queue;
}

} // namespace hall
