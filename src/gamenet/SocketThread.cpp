#include "gamenet/SocketThread.h"

#include "engine/Log.h"
#include "gamenet/Encrypt.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketHead.h"
#include "gamenet/ServerNetShared.h"
#include "gamenet/ServerSocket.h"
#include "gamenet/SocketIo.h"
#include "gamenet/StrInfo.h"

#include <array>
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

SocketThread::Got SocketThread::ReceiveExactly(std::uint8_t* into, std::size_t size, std::uint8_t* chunk,
                                               std::string& why) {
    const int fd = socket->Descriptor();
    std::size_t got = 0;
    bool first = true;
    while (got < size) {
        std::uint8_t* target = (chunk && !first) ? chunk : into + got;
        const long n = socketio::Receive(fd, target, size - got, why);
        if (n < 0) {
            return Got::Failed;
        }
        if (n == 0) {
            // A close from this side shuts the socket down, which reads as end of stream too.
            if (!isRun.load()) {
                why = "the connection was closed";
                return Got::Failed;
            }
            return Got::EndOfStream;
        }
        if (target == chunk) {
            std::memcpy(into + got, chunk, static_cast<std::size_t>(n));
        }
        got += static_cast<std::size_t>(n);
        if (chunk && !first && got < size) {
            engine::log::Info(kShortBodyLine);
        }
        first = false;
    }
    return Got::Whole;
}

void SocketThread::run() {
    std::vector<std::uint8_t> packetBuffer(GlobalDef::SOCKET_BUFFER);
    std::vector<std::uint8_t> chunkBuffer(GlobalDef::SOCKET_BUFFER);
    const std::shared_ptr<Encrypt> cipher = socket->GetEncrypt();
    while (isRun.load()) {
        try {
            std::string why;
            std::array<std::uint8_t, CMD_Info::kSize> header{};
            const Got head = ReceiveExactly(header.data(), header.size(), nullptr, why);
            if (head == Got::Failed) {
                Fail(StrInfo::_95003, "receiving a packet head failed: " + why);
                return;
            }
            if (head == Got::EndOfStream) {
                // The server closed the stream: the loop ends, the socket still counts as connected
                // and the silence check reports the loss.
                return;
            }
            if (auto net = m_net.lock()) {
                net->ReportNetState(true, idx);
            }
            // Throws ProtocolError for a size outside 12-8192.
            const std::uint16_t size = PacketCodec::PeekSize(header);
            std::vector<std::uint8_t> body(size - CMD_Info::kSize);
            const Got rest = ReceiveExactly(body.data(), body.size(), chunkBuffer.data(), why);
            if (rest == Got::Failed) {
                Fail(StrInfo::_95004, "receiving a packet body failed: " + why);
                return;
            }
            if (rest == Got::EndOfStream) {
                return;
            }
            std::memcpy(packetBuffer.data(), header.data(), header.size());
            std::memcpy(packetBuffer.data() + header.size(), body.data(), body.size());
            DecodedPacket packet = PacketCodec::Decode(*cipher, std::span(packetBuffer.data(), size));

            const std::uint16_t mainCmd = packet.MainCmd();
            const std::uint16_t subCmd = packet.SubCmd();
            if (mainCmd != GlobalDef::MDM_KN_COMMAND) {
                const auto wSize = static_cast<std::uint16_t>(packet.body.size());
                auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(packet.body));
                if (auto net = m_net.lock()) {
                    net->RequestMessageThread(mainCmd, subCmd, std::move(shared), wSize, idx);
                }
            } else if (subCmd == GlobalDef::SUB_KN_SHUT_DOWN_SOCKET) {
                StoreCode(StrInfo::Indexed(idx, StrInfo::_95005));
                close(idx);
                return;
            } else if (subCmd == GlobalDef::SUB_KN_DETECT_SOCKET) {
                socket->Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET, {});
            }
        } catch (const std::exception& error) {
            // Protocol errors (bad size, a body that does not inflate) and anything else thrown here
            // end the connection like a failed body receive; nothing of the packet is dispatched.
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
