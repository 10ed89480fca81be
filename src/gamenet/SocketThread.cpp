#include "gamenet/SocketThread.h"

#include "engine/Log.h"
#include "gamenet/Encrypt.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketHead.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ServerNetShared.h"
#include "gamenet/ServerSocket.h"
#include "gamenet/SocketIo.h"
#include "gamenet/StrInfo.h"

#include <cstring>
#include <pthread.h>
#include <vector>

namespace hall {

SocketThread::SocketThread(std::shared_ptr<ServerSocket> socket, int idx,
                           const std::shared_ptr<ServerNetShared>& net)
    : socket(std::move(socket)), idx(idx), m_net(net) {}

void SocketThread::ThreadMain(std::shared_ptr<SocketThread> loop, std::shared_ptr<ServerNetShared> net,
                              std::string threadName) {
    // The kernel keeps 15 characters of a thread name.
    ::pthread_setname_np(::pthread_self(), threadName.substr(0, 15).c_str());
    try {
        loop->run();
    } catch (...) {
        // run() handles everything itself; this only keeps a thread from ending the process.
        engine::log::Exception("Receive thread " + threadName + " ended by an unexpected exception");
    }
    // May free the connection (and with it the descriptor) on this thread.
    loop.reset();
    net->LoopEnded();
}

void SocketThread::StoreCode(std::string code) const {
    if (auto net = m_net.lock()) {
        net->SetExceptionInfoCode(std::move(code));
    }
}

void SocketThread::Fail(std::string_view code, const std::string& why, bool logged) {
    const bool closedElsewhere = !isRun.load();
    StoreCode(StrInfo::Indexed(idx, code));
    close(idx);
    if (!closedElsewhere && !logged) {
        engine::log::Warning("ServerSocket " + std::to_string(idx) + ": " + why);
    }
}

bool SocketThread::Handle(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& packetBuffer,
                          std::vector<RequestData>& batch, std::shared_ptr<std::vector<std::uint8_t>>& bodies,
                          std::size_t readBytes) {
    // Deciphered in the loop's own packet buffer: in place in the receive buffer, the rebuilt pad
    // of the last word would overwrite the next packet's first bytes.
    Encrypt& cipher = *socket->GetEncrypt();
    std::memcpy(packetBuffer.data(), packet.data(), packet.size());
    const std::uint16_t length =
        cipher.CrevasseBuffer(packetBuffer, static_cast<std::uint16_t>(packet.size()));
    const CMD_Head head = CMD_Head::Read(packetBuffer);
    const std::uint16_t mainCmd = head.CommandInfo.wMainCmdID;
    const std::uint16_t subCmd = head.CommandInfo.wSubCmdID;
    const std::span<const std::uint8_t> wireBody(packetBuffer.data() + CMD_Head::kSize,
                                                 length - CMD_Head::kSize);
    if (mainCmd != GlobalDef::MDM_KN_COMMAND) {
        ReceivedBody body;
        if (head.CmdInfo.cbVersion != 0) {
            // Up to 4 MiB: bytes of its own rather than a copy into the read's.
            body = ReceivedBody::Whole(
                std::make_shared<const std::vector<std::uint8_t>>(PacketCodec::InflateBody(wireBody)));
        } else {
            if (!bodies) {
                bodies = std::make_shared<std::vector<std::uint8_t>>();
                bodies->reserve(readBytes);
            }
            const auto offset = static_cast<std::uint32_t>(bodies->size());
            bodies->insert(bodies->end(), wireBody.begin(), wireBody.end());
            body = {bodies, offset, static_cast<std::uint32_t>(wireBody.size())};
        }
        const auto wSize = static_cast<std::uint16_t>(body.size);
        batch.push_back(RequestData{mainCmd, subCmd, std::move(body), wSize, idx});
        return true;
    }
    if (head.CmdInfo.cbVersion != 0) {
        // A kernel message's body is not used, but one that does not inflate is still a bad packet.
        PacketCodec::InflateBody(wireBody);
    }
    if (subCmd == GlobalDef::SUB_KN_SHUT_DOWN_SOCKET) {
        return false;
    }
    if (subCmd == GlobalDef::SUB_KN_DETECT_SOCKET) {
        // Answered at once, from this thread, before anything later in the batch is looked at.
        socket->Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET, {});
    }
    return true;
}

void SocketThread::run() {
    PacketReader reader;
    std::vector<std::uint8_t> packetBuffer(GlobalDef::SOCKET_BUFFER);
    std::vector<RequestData> batch;
    // The bodies of the messages in `batch`, one after another; written only until the batch is queued.
    std::shared_ptr<std::vector<std::uint8_t>> bodies;
    const int fd = socket->Descriptor();
    // The pending packet whose body chunks are being counted, for the short-body log line.
    std::uint64_t shortPacket = ~std::uint64_t{0};
    int bodyChunks = 0;
    // Packets whose head has been reported to the state callback.
    std::uint64_t reportedHeads = 0;
    // Everything cut from one read goes to the queue under one lock; what was cut before a failure
    // or a shut-down order is queued before the loop ends, as it would have been packet by packet.
    // The next read's bodies go to bytes of their own.
    const auto flush = [&] {
        bodies.reset();
        if (batch.empty()) {
            return;
        }
        if (auto net = m_net.lock()) {
            net->RequestMessages(batch);
        }
        batch.clear();
    };
    while (isRun.load()) {
        try {
            std::string why;
            const std::span<std::uint8_t> space = reader.Space();
            const long n = socketio::Receive(fd, space.data(), space.size(), why);
            if (n == 0 && isRun.load()) {
                // The server closed the stream: the loop ends, the socket still counts as connected
                // and the silence check reports the loss.
                return;
            }
            if (n <= 0) {
                // A close from this side shuts the socket down, which reads as end of stream too.
                if (n == 0) {
                    why = "the connection was closed";
                }
                if (reader.HeadPending()) {
                    Fail(StrInfo::_95004, "receiving a packet body failed: " + why);
                } else {
                    Fail(StrInfo::_95003, "receiving a packet head failed: " + why);
                }
                return;
            }
            reader.Commit(static_cast<std::size_t>(n));
            const std::size_t readBytes = reader.Pending();

            std::shared_ptr<const NetStateResult> onHead;
            bool haveCallback = false;
            for (;;) {
                if (!isRun.load()) {
                    // Closed from elsewhere between two packets of a read: as if the next head
                    // receive had failed.
                    flush();
                    Fail(StrInfo::_95003, "the connection was closed");
                    return;
                }
                if (reader.HeadPending() && reportedHeads <= reader.PacketsCut()) {
                    reportedHeads = reader.PacketsCut() + 1;
                    if (!haveCallback) {
                        haveCallback = true;
                        if (auto net = m_net.lock()) {
                            onHead = net->NetStateResultCallback();
                        }
                    }
                    if (onHead) {
                        (*onHead)(true, idx);
                    }
                }
                // Throws ProtocolError for a size outside 12-8192, judged from the head alone.
                const std::span<const std::uint8_t> packet = reader.Next();
                if (packet.empty()) {
                    break;
                }
                if (!Handle(packet, packetBuffer, batch, bodies, readBytes)) {
                    flush();
                    StoreCode(StrInfo::Indexed(idx, StrInfo::_95005));
                    close(idx);
                    return;
                }
            }
            flush();
            if (reader.Pending() > CMD_Info::kSize) {
                // This read brought body bytes of a packet that is still short.
                if (reader.PacketsCut() != shortPacket) {
                    shortPacket = reader.PacketsCut();
                    bodyChunks = 0;
                }
                if (++bodyChunks >= 2) {
                    engine::log::Info(kShortBodyLine);
                }
            }
        } catch (const std::exception& error) {
            // Protocol errors (bad size, a body that does not inflate) and anything else thrown here
            // end the connection like a failed body receive; nothing of the packet is dispatched.
            flush();
            engine::log::Error("ServerSocket " + std::to_string(idx) +
                               ": bad packet, connection closed: " + error.what());
            Fail(StrInfo::_95004, error.what(), true);
            return;
        }
    }
}

void SocketThread::close(int closeIndex) {
    if (closeIndex != idx) {
        return;
    }
    if (!socket->CloseFor(isRun)) {
        return;
    }
    // Not under the send lock: the table has its own.
    if (auto net = m_net.lock()) {
        net->UnsubscribeClose(this);
        net->ClearSlotIf(idx, socket.get());
    }
}

} // namespace hall
