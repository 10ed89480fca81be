/*
 * Takes one TCP connection through its life: build the cipher state, connect once, send under a
 * lock, shut down, release. The receive loop owns the connection, while the connection holds only
 * weak references to the loop and the manager. Shutdown and close are separate steps: a failed
 * write or CloseFor shuts the socket down, and the destructor alone closes the descriptor, so its
 * number cannot be reused while the loop still reads from it.
 */
#include "gamenet/ServerSocket.h"

#include "engine/Log.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerNetShared.h"
#include "gamenet/SocketIo.h"
#include "gamenet/SocketThread.h"
#include "gamenet/StrInfo.h"

#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace hall {

namespace {

std::shared_ptr<Encrypt> MakeEncrypt(const std::shared_ptr<ServerNetShared>& net) {
    if (!net) {
        throw std::invalid_argument("ServerSocket needs its connection manager");
    }
    return std::make_shared<Encrypt>(net->GetCipherProfile());
}

} // namespace

ServerSocket::ServerSocket(std::shared_ptr<ServerNetShared> net) : m_net(net), m_Encrypt(MakeEncrypt(net)) {}

ServerSocket::~ServerSocket() {
    // A std::thread that is still joinable when destroyed ends the process, and joining from the
    // thread itself throws, hence the two ways out.
    if (t.joinable()) {
        // The receive thread holds this object while it loops, so it is past its loop here; when it
        // dropped the last reference itself, it finishes on its own.
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();
        } else {
            t.join();
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ServerSocket::StoreCode(std::string code) const {
    if (auto net = m_net.lock()) {
        net->SetExceptionInfoCode(std::move(code));
    }
}

bool ServerSocket::SocketConnection(const std::string& LocalIP, int LocalPort, int idx) {
    if (idx < 0) {
        throw std::invalid_argument("ServerSocket.SocketConnection: connection index " + std::to_string(idx) +
                                    " is below 0");
    }
    const std::shared_ptr<ServerNetShared> net = m_net.lock();
    if (!net) {
        return false;
    }
    // m_fd stays set after a shutdown, so one object carries one stream and its cipher state.
    // After a failed connect it is still -1, and another try is allowed.
    if (m_fd >= 0) {
        engine::log::Error("ServerSocket " + std::to_string(idx) +
                           ": already connected once; a new connection "
                           "needs a new ServerSocket");
        StoreCode(std::string(StrInfo::_95001));
        return false;
    }
    m_idx = idx;
    std::string why;
    const int fd = socketio::ConnectIPv4(LocalIP, LocalPort, net->SocketTimeout(), why);
    if (fd < 0) {
        engine::log::Warning("ServerSocket " + std::to_string(idx) + ": connecting to " + LocalIP + ":" +
                             std::to_string(LocalPort) + " failed: " + why);
        StoreCode(std::string(StrInfo::_95001));
        return false;
    }
    {
        std::lock_guard lock(m_sendLock);
        m_fd = fd;
        m_connected = true;
    }
    auto loop = std::make_shared<SocketThread>(shared_from_this(), idx, net);
    m_st = loop;
    // Subscribed and counted before the thread starts, so an early close event is not missed and
    // WaitForLoops does not see 0 too soon.
    net->SubscribeClose(loop);
    net->LoopStarted();
    try {
        t = std::thread(&SocketThread::ThreadMain, loop, net, std::string(ThreadName) + std::to_string(idx));
    } catch (const std::system_error& error) {
        // No thread ran, so the count and the subscription are undone here. The descriptor is shut
        // down but kept in m_fd for the destructor.
        net->LoopEnded();
        net->UnsubscribeClose(loop.get());
        {
            std::lock_guard lock(m_sendLock);
            m_connected = false;
            ::shutdown(m_fd, SHUT_RDWR);
        }
        engine::log::Error("ServerSocket " + std::to_string(idx) +
                           ": cannot start the receive thread: " + error.what());
        StoreCode(std::string(StrInfo::_95001));
        return false;
    }
    return true;
}

bool ServerSocket::Send(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                        std::span<const std::uint8_t> sendDataBytes, int /*iStartIndex*/, int /*iLen*/) {
    std::chrono::milliseconds timeout{};
    if (auto net = m_net.lock()) {
        timeout = net->SocketTimeout();
    } else {
        return false;
    }
    // The lock spans encoding and writing because each packet moves the cipher state on: packets
    // must reach the socket in the order they were encoded. CloseFor takes the same lock, so it
    // cannot shut the socket down between the test below and the write.
    std::lock_guard lock(m_sendLock);
    if (!m_connected) {
        StoreCode(std::string(StrInfo::_95002));
        return false;
    }
    std::vector<std::uint8_t> packet;
    try {
        packet = PacketCodec::Encode(*m_Encrypt, wMainCmdID, wSubCmdID, sendDataBytes);
    } catch (const PacketTooLargeError& error) {
        engine::log::Error("ServerSocket " + std::to_string(m_idx) + ": message " +
                           std::to_string(wMainCmdID) + "/" + std::to_string(wSubCmdID) +
                           " not sent: " + error.what());
        StoreCode(std::string(StrInfo::_95002));
        return false;
    }
    std::size_t written = 0;
    std::string why;
    // A time-out counts as failure too: with 100 of 300 bytes written, the server would take the
    // next packet's bytes as the rest of this one.
    if (socketio::WriteAll(m_fd, packet.data(), packet.size(), timeout, written, why) !=
        socketio::WriteResult::Done) {
        // The cipher has consumed this packet; nothing sent after it could be read, so the socket
        // goes down and the next message connects afresh.
        m_connected = false;
        ::shutdown(m_fd, SHUT_RDWR);
        engine::log::Warning("ServerSocket " + std::to_string(m_idx) + ": writing message " +
                             std::to_string(wMainCmdID) + "/" + std::to_string(wSubCmdID) + " failed after " +
                             std::to_string(written) + " of " + std::to_string(packet.size()) +
                             " bytes: " + why);
        StoreCode(std::string(StrInfo::_95002));
        return false;
    }
    return true;
}

bool ServerSocket::CloseFor(std::atomic<bool>& isRun) {
    std::lock_guard lock(m_sendLock);
    // The exchange lets one caller win: the first gets true and shuts down, a second gets false
    // and touches nothing. A Send in progress finishes first.
    if (!isRun.exchange(false)) {
        return false;
    }
    m_connected = false;
    if (m_fd >= 0) {
        // Wakes a receive blocked on this socket; the descriptor stays until the loop has left.
        ::shutdown(m_fd, SHUT_RDWR);
    }
    return true;
}

void ServerSocket::Retire() {
    // The close list owns the loop, so an expired m_st means that no subscription is left.
    if (auto loop = m_st.lock()) {
        if (auto net = m_net.lock()) {
            net->UnsubscribeClose(loop.get());
        }
    }
}

} // namespace hall
