/*
 * Drives one TCP connection as chains of asio callbacks on the network thread. ConnectServer posts
 * BeginConnect, which reaches ConnectTo directly or through the resolver; once HandleConnect
 * succeeds, HandleRead and StartReadLocked follow one another until the stream ends. WriteMessage
 * starts a separate chain that HandleWrite continues until the queue is empty. Each asio
 * completion takes m_lock first and does nothing if its attempt is outdated or the socket is gone.
 * Methods ending in Locked, and ConnectTo, expect the caller to hold that lock.
 */
#include "scriptnet/SocketClient.h"

#include "engine/Log.h"
#include "scriptnet/SocketEvents.h"
#include "scriptnet/SocketService.h"

#include <asio/connect.hpp>
#include <asio/ip/address.hpp>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>

namespace hall {

namespace {

// Send and receive time-outs of the TCP client. Only blocking calls honour them; the asynchronous
// operations here are bounded by the connection's own life.
void SetBlockingTimeouts(asio::ip::tcp::socket& socket) {
    timeval timeout{};
    timeout.tv_sec = 1;
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

std::string Where(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

} // namespace

// A null service is accepted: m_io stays null and ConnectServer then reports a loss. make_unique
// zeroes the buffers, which the partial clearing in HandleRead relies on.
SocketClient::SocketClient(std::uint16_t socketID, const std::shared_ptr<SocketService>& service,
                           std::weak_ptr<SocketClientTable> table,
                           std::shared_ptr<const CipherProfile> profile, AddressRouter router)
    : m_socketID(socketID), m_service(service), m_io(service ? &service->Context() : nullptr),
      m_table(std::move(table)), m_router(std::move(router)),
      m_cipher(std::make_unique<Encrypt>(std::move(profile))),
      m_byteBuffer(std::make_unique<std::uint8_t[]>(MAX_READ)),
      m_tempByteBuffer(std::make_unique<std::uint8_t[]>(MAX_READ)),
      m_work(std::make_unique<std::array<std::uint8_t, 8192>>()) {}

SocketClient::~SocketClient() = default;

bool SocketClient::Closed() const {
    std::lock_guard lock(m_lock);
    return m_closed;
}

void SocketClient::ConnectServer(const std::string& host, int port) {
    std::lock_guard lock(m_lock);
    if (m_closed) {
        engine::log::Error("socketID " + std::to_string(m_socketID) +
                           ": a closed client cannot connect again");
        return;
    }
    try {
        ResolvedAddress target{host, false};
        if (m_router)
            target = m_router(host, port);
        // BeginConnect narrows the port to 16 bits, where 70000 would silently become 4464.
        if (port < 1 || port > 65535)
            throw std::invalid_argument("port " + std::to_string(port) + " is outside 1-65535");
        const std::shared_ptr<SocketService> service = m_service.lock();
        if (!service)
            throw std::runtime_error("the network manager has stopped");
        const std::uint64_t attempt = ++m_attempt;
        // From here until the new connect completes, WriteMessage refuses data, so nothing meant
        // for the new connection can be lost when BeginConnect clears the old queue.
        m_connected = false;
        service->Post([self = shared_from_this(), attempt, target, port] {
            self->BeginConnect(attempt, target, port);
        });
    } catch (const std::exception& e) {
        OnDisconnectedLocked(DisType::Exception, e.what());
    }
}

void SocketClient::BeginConnect(std::uint64_t attempt, const ResolvedAddress& target, int port) {
    std::lock_guard lock(m_lock);
    // Two quick ConnectServer calls post attempts 1 and 2; the first task then finds m_attempt at
    // 2 and leaves the work to the second.
    if (Stale(attempt))
        return;
    try {
        // Ends the previous connection and empties the reassembly state; half a packet left from
        // the old stream would otherwise be read as the head of the new one.
        CloseSocketNowLocked();
        m_pendingStart = 0;
        m_position = 0;
        m_receiveEnded = false;
        m_socket.emplace(*m_io);
        m_socket->open(target.ipv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4());
        m_socket->set_option(asio::ip::tcp::no_delay(true));
        SetBlockingTimeouts(*m_socket);

        // The overload with an error code is used because a host name is a normal case here, not
        // an exception.
        asio::error_code notLiteral;
        const asio::ip::address address = asio::ip::make_address(target.address, notLiteral);
        if (!notLiteral) {
            ConnectTo(attempt, asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)));
            return;
        }
        // A host name: resolved for the family asked for; the first address is used.
        m_resolver.emplace(*m_io);
        m_resolver->async_resolve(
            target.ipv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), target.address, std::to_string(port),
            [self = shared_from_this(), attempt, where = Where(target.address, port)](
                const asio::error_code& error, asio::ip::tcp::resolver::results_type results) {
                std::lock_guard lock(self->m_lock);
                // Cancelling the resolver also lands here; the missing socket keeps that from
                // being logged as a failed connect.
                if (self->Stale(attempt) || !self->m_socket)
                    return;
                if (error || results.empty()) {
                    self->ConnectFailedLocked(where + ": " + (error ? error.message() : "no address"));
                    return;
                }
                self->ConnectTo(attempt, results.begin()->endpoint());
            });
    } catch (const std::exception& e) {
        OnDisconnectedLocked(DisType::Exception, e.what());
    }
}

void SocketClient::ConnectTo(std::uint64_t attempt, const asio::ip::tcp::endpoint& endpoint) {
    m_socket->async_connect(
        endpoint,
        [self = shared_from_this(), attempt, where = Where(endpoint.address().to_string(), endpoint.port())](
            const asio::error_code& error) { self->HandleConnect(attempt, error, where); });
}

void SocketClient::HandleConnect(std::uint64_t attempt, const asio::error_code& error,
                                 const std::string& where) {
    std::lock_guard lock(m_lock);
    // The socket is checked as well because it can go without a new attempt: a ConnectServer call
    // refused for its port, with loggedIn clear, closes the socket of an attempt still connecting.
    if (Stale(attempt) || !m_socket)
        return;
    if (error) {
        ConnectFailedLocked(where + ": " + error.message());
        return;
    }
    // Set before the first read starts, so that the first packet cannot overtake the Connect event.
    m_connected = true;
    loggedIn = true;
    SocketEvents().Push(SocketEvent{Protocal::Connect, std::make_shared<Package>(m_socketID)});
    StartReadLocked();
}

void SocketClient::ConnectFailedLocked(const std::string& what) {
    // Nothing was connected, so there is no loss to report.
    engine::log::Error("socketID " + std::to_string(m_socketID) + ": connect failed: " + what);
    // m_closed stays false, so ConnectServer may be called again on this client.
    CloseSocketNowLocked();
}

void SocketClient::StartReadLocked() {
    // Never more than the reassembly space has left: a full read arriving behind a partial packet
    // would otherwise overflow it ("数据错误") on a healthy, busy stream.
    const std::size_t room = MAX_READ - m_position;
    // Packets above 1024 bytes are refused, so at most 1023 bytes wait here and room is at least
    // 31745. It must not reach 0: an empty read completes with count 0, which HandleRead takes for
    // the end of the stream.
    m_socket->async_read_some(
        asio::buffer(m_byteBuffer.get(), room),
        [self = shared_from_this(), attempt = m_attempt](const asio::error_code& error, std::size_t count) {
            self->HandleRead(attempt, error, count);
        });
}

void SocketClient::HandleRead(std::uint64_t attempt, const asio::error_code& error, std::size_t count) {
    std::lock_guard lock(m_lock);
    if (Stale(attempt) || !m_socket)
        return;
    if (error || count == 0) {
        // End of stream or a read error: the loop ends without an event; the client stays in the
        // table and reads as disconnected.
        engine::log::Info("socketID " + std::to_string(m_socketID) + ": connection ended (" +
                          (error ? error.message() : std::string("closed by the server")) + ")");
        CloseSocketNowLocked();
        return;
    }
    OnReceiveLocked(std::span<const std::uint8_t>(m_byteBuffer.get(), count));
    // Handling the bytes may itself have ended the connection, for example through an oversized
    // packet, and StartReadLocked needs a socket.
    if (m_closed || m_receiveEnded || !m_socket)
        return;
    std::memset(m_byteBuffer.get(), 0, count); // the rest of the buffer is still zero
    StartReadLocked();
}

// The buffer is closed even when WriteMessage drops the bytes.
void SocketClient::SendMessage(ByteBuffer& buffer) {
    WriteMessage(buffer.ToBytes());
    buffer.Close();
}

void SocketClient::WriteMessage(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(m_lock);
    if (m_closed || !m_connected) {
        engine::log::Error("client.connected----->>false");
        return;
    }
    m_writeQueue.push_back(std::move(bytes));
    // A running chain picks up the new entry by itself. Three messages queued before the network
    // thread gets to run cause one StartWrite and three writes in order; a second chain would have
    // two writes outstanding.
    if (m_writing)
        return;
    m_writing = true;
    if (const std::shared_ptr<SocketService> service = m_service.lock())
        service->Post([self = shared_from_this(), attempt = m_attempt] { self->StartWrite(attempt); });
}

void SocketClient::StartWrite(std::uint64_t attempt) {
    std::lock_guard lock(m_lock);
    if (Stale(attempt))
        return; // a newer attempt owns the queue
    // The connection ended between the post and this call. Resetting m_writing lets a later
    // WriteMessage start a new chain.
    if (!m_socket || m_writeQueue.empty()) {
        m_writeQueue.clear();
        m_writing = false;
        return;
    }
    m_writeOffset = 0;
    WriteFrontLocked();
}

// Needs an open socket and a non-empty queue. asio reads straight from the front vector, so it
// must stay in place until HandleWrite; push_back on a deque does not move existing elements.
void SocketClient::WriteFrontLocked() {
    // One write outstanding, of the oldest bytes: the wire order is the cipher order.
    const std::vector<std::uint8_t>& front = m_writeQueue.front();
    m_socket->async_write_some(
        asio::buffer(front.data() + m_writeOffset, front.size() - m_writeOffset),
        [self = shared_from_this(), attempt = m_attempt](const asio::error_code& error, std::size_t count) {
            self->HandleWrite(attempt, error, count);
        });
}

void SocketClient::HandleWrite(std::uint64_t attempt, const asio::error_code& error, std::size_t count) {
    std::lock_guard lock(m_lock);
    if (Stale(attempt) || !m_socket)
        return;
    if (error) {
        engine::log::Error("OnWrite--->>>" + error.message());
        // Unlike a read error, a failed write goes through the loss report. This runs on the
        // network thread, so the socket is closed and the queue emptied before the call returns.
        OnDisconnectedLocked(DisType::Disconnect, error.message());
        return;
    }
    // A write may take only part of the message: if 60 of 100 bytes went out, the next write sends
    // the 40 from offset 60. The entry is popped only when all of it is sent; an empty message is
    // popped after its first completion.
    m_writeOffset += count;
    if (m_writeOffset < m_writeQueue.front().size()) {
        WriteFrontLocked();
        return;
    }
    m_writeQueue.pop_front();
    m_writeOffset = 0;
    if (m_writeQueue.empty()) {
        m_writing = false;
        return;
    }
    WriteFrontLocked();
}

void SocketClient::Close() {
    std::lock_guard lock(m_lock);
    CloseLocked();
}

void SocketClient::CloseLocked() {
    // Set before the socket ends, so completions cancelled by the closing are already stale.
    m_closed = true;
    loggedIn = false;
    ShutSocketLocked();
}

// Connected() turns false at once, even when the socket itself is closed later by the posted task.
// That task holds the client, which may have left the table by then.
void SocketClient::ShutSocketLocked() {
    m_connected = false;
    if (m_io && m_io->get_executor().running_in_this_thread()) {
        CloseSocketNowLocked();
        return;
    }
    if (const std::shared_ptr<SocketService> service = m_service.lock()) {
        service->Post([self = shared_from_this()] {
            std::lock_guard lock(self->m_lock);
            self->CloseSocketNowLocked();
        });
    }
}

// May run repeatedly, since a posted close can find the socket already gone. Errors are ignored
// because shutdown fails on a socket that never connected. Unsent messages are discarded, and
// m_writing is cleared so that the next connection can start its own write chain.
void SocketClient::CloseSocketNowLocked() {
    m_connected = false;
    asio::error_code ignored;
    if (m_resolver) {
        m_resolver->cancel();
        m_resolver.reset();
    }
    if (m_socket) {
        // Closing cancels what is outstanding; those completions see no socket and return.
        m_socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket->close(ignored);
        m_socket.reset();
    }
    m_writeQueue.clear();
    m_writeOffset = 0;
    m_writing = false;
}

} // namespace hall
