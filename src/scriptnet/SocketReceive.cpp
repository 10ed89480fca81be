// SocketClient's receive side: reassembly of the byte stream, taking packets out, and the report of a
// connection loss.

#include "engine/Log.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketHead.h"
#include "gamenet/ProtocolError.h"
#include "scriptnet/SocketClient.h"
#include "scriptnet/SocketClientTable.h"
#include "scriptnet/SocketEvents.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace hall {

void SocketClient::OnReceive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    OnReceiveLocked(bytes);
}

std::size_t SocketClient::position() const {
    std::lock_guard lock(m_lock);
    return m_position;
}

namespace {
/// The line " M> main S >sub" logged for every packet, built without allocating.
void LogReceived(std::uint16_t main, std::uint16_t sub) {
    char line[24] = " M> ";
    char* end = std::to_chars(line + 4, line + sizeof line, main).ptr;
    std::memcpy(end, " S >", 4);
    end = std::to_chars(end + 4, line + sizeof line, sub).ptr;
    engine::log::Warning(std::string_view(line, static_cast<std::size_t>(end - line)));
}
} // namespace

void SocketClient::OnReceiveLocked(std::span<const std::uint8_t> bytes) {
    if (m_receiveEnded)
        return;
    if (m_position + bytes.size() > MAX_READ) {
        OnDisconnectedLocked(DisType::Disconnect, "数据错误");
        return;
    }
    try {
        // Packets are taken from the front by advancing m_pendingStart; the rest moves down only
        // when the new bytes would not fit behind it.
        if (m_pendingStart + m_position + bytes.size() > MAX_READ) {
            std::memmove(m_tempByteBuffer.get(), m_tempByteBuffer.get() + m_pendingStart, m_position);
            m_pendingStart = 0;
        }
        std::memcpy(m_tempByteBuffer.get() + m_pendingStart + m_position, bytes.data(), bytes.size());
        m_position += bytes.size();

        Packet packet;
        while (!m_closed && !m_receiveEnded && TryReadBufferLocked(packet)) {
            const std::uint16_t main = packet.main;
            const std::uint16_t sub = packet.sub;
            OnReceivedMessage(packet);
            LogReceived(main, sub);
        }
        if (m_position == 0)
            m_pendingStart = 0;
        FlushReceivedLocked();
    } catch (const std::exception& e) {
        engine::log::Error(std::string("OnReceive--->>>") + e.what());
        OnDisconnectedLocked(DisType::Disconnect, e.what());
    }
}

void SocketClient::FlushReceivedLocked() {
    // The messages of one read reach the queue under one lock, before anything reported after them;
    // the next read's bodies go to bytes of their own.
    SocketEvents().PushAll(m_received);
    m_bodies.reset();
}

bool SocketClient::TryReadBufferLocked(Packet& packet) {
    if (m_position < CMD_Info::kSize)
        return false;
    const std::uint8_t* pending = m_tempByteBuffer.get() + m_pendingStart;
    std::uint16_t size = 0;
    try {
        // The size is judged from the head alone, before the rest of the packet has arrived.
        size = PacketCodec::PeekSize(std::span<const std::uint8_t>(pending, m_position));
    } catch (const std::exception& e) {
        engine::log::Error(std::string("TryReadBuffer--->>>") + e.what());
        OnDisconnectedLocked(DisType::Disconnect, e.what());
        return false;
    }
    if (size > kMaxIncomingPacket) {
        OnDisconnectedLocked(DisType::Disconnect, "解密错误");
        return false;
    }
    if (m_position < size)
        return false;

    std::array<std::uint8_t, 8192>& work = *m_work;
    std::memcpy(work.data(), pending, size);
    m_pendingStart += size;
    m_position -= size;
    try {
        const std::uint16_t length = m_cipher->CrevasseBuffer(work, size);
        const CMD_Head head = CMD_Head::Read(work);
        packet.main = head.CommandInfo.wMainCmdID;
        packet.sub = head.CommandInfo.wSubCmdID;
        const std::span<const std::uint8_t> body(work.data() + CMD_Head::kSize, length - CMD_Head::kSize);
        if (head.CmdInfo.cbVersion != 0) {
            // Up to 4 MiB: bytes of its own rather than a copy into the read's.
            packet.body = ReceivedBody::Whole(
                std::make_shared<const std::vector<std::uint8_t>>(PacketCodec::InflateBody(body)));
        } else {
            if (!m_bodies) {
                m_bodies = std::make_shared<std::vector<std::uint8_t>>();
                m_bodies->reserve(m_position + size); // about what this read holds
            }
            const auto offset = static_cast<std::uint32_t>(m_bodies->size());
            m_bodies->insert(m_bodies->end(), body.begin(), body.end());
            packet.body = {m_bodies, offset, static_cast<std::uint32_t>(body.size())};
        }
    } catch (const std::exception& e) {
        engine::log::Error(std::string("TryReadBuffer--->>>") + e.what());
        OnDisconnectedLocked(DisType::Disconnect, e.what());
        return false;
    }
    return true;
}

void SocketClient::OnReceivedMessage(Packet& packet) {
    m_received.push_back(ReceivedMessage{std::move(packet.body), packet.main, packet.sub, m_socketID});
}

void SocketClient::OnDisconnectedLocked(DisType dis, const std::string& msg) {
    FlushReceivedLocked();
    m_receiveEnded = true;
    if (!loggedIn.exchange(false)) {
        // Not reported, as the shared flag says; but a broken stream cannot go on, so it ends
        // without an event and the client reads as disconnected.
        ShutSocketLocked();
        return;
    }
    if (const std::shared_ptr<SocketClientTable> table = m_table.lock())
        table->RemoveIf(m_socketID, this);
    CloseLocked();

    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteString(msg);
    auto package = std::make_shared<Package>(m_socketID);
    SetBuffer(*package, std::move(buffer));
    SocketEvents().Push(
        SocketEvent{dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect, std::move(package)});
    loggedIn = false;
    engine::log::Error("Connection was closed by the server:>" + msg + " Distype:>" +
                       std::string(DisTypeName(dis)) + " socketID:>" + std::to_string(m_socketID));
}

} // namespace hall
