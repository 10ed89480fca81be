/*
 * Runs a TCP listener whose accept thread gives each client a GameServerConnection with a thread
 * of its own. Start binds, publishes the address to the hall and launches AcceptLoop. Stop signals
 * one eventfd that AcceptLoop and the connections both poll, then joins them. The connection map,
 * the message list and the id counter are shared with callers under m_lock, and m_changed wakes
 * the Wait methods. Connections are joined and acted on outside that lock, because their threads
 * take it to record messages.
 */
#include "GameServer.h"

#include "HallProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall {

GameServer::GameServer(Options options) : m_options(std::move(options)) {}

GameServer::~GameServer() {
    Stop();
}

// Called from the accept thread and from connection threads, so a log callback in the options must
// cope with concurrent calls.
void GameServer::Log(const std::string& line) const {
    if (m_options.log) {
        m_options.log(line);
    } else {
        std::cerr << "hallserve: " << line << "\n";
    }
}

void GameServer::Start() {
    if (m_listenFd >= 0) {
        throw std::runtime_error("game server already started");
    }
    // Checked before any descriptor exists, so this failure has nothing to release.
    if (!m_options.profile) {
        throw std::runtime_error("game server needs a cipher profile");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
    // The range test covers what the 16-bit cast above hides: port 65536 would wrap to 0 and bind
    // a random port. inet_pton takes only numeric IPv4 text, so a name such as "localhost" is
    // refused here.
    if (m_options.port < 0 || m_options.port > 65535 ||
        ::inet_pton(AF_INET, m_options.host.c_str(), &address.sin_addr) != 1) {
        throw std::runtime_error("game server: \"" + m_options.host + ":" + std::to_string(m_options.port) +
                                 "\" is not an IPv4 address and port");
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        throw std::runtime_error(std::string("game server: socket: ") + std::strerror(errno));
    }
    // Lets a restarted server bind its port again while old connections still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        // Copied before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("game server: cannot listen on " + m_options.host + ":" +
                                 std::to_string(m_options.port) + ": " + why);
    }
    // With port 0 the kernel has picked the port by now; reading the bound address back is how
    // m_port gets the real number.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The hall learns its address before the accept thread exists, so no client is served while
    // the hall still lacks it. With advertisePort 0 and a listening port of 4000, the advertised
    // host is paired with 4000.
    if (m_options.hall) {
        try {
            if (m_options.advertiseHost.empty()) {
                m_options.hall->SetAddress(m_options.host, m_port);
            } else {
                m_options.hall->SetAddress(m_options.advertiseHost,
                                           m_options.advertisePort != 0 ? m_options.advertisePort : m_port);
            }
        } catch (const std::exception&) {
            ::close(fd);
            throw;
        }
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        ::close(fd);
        throw std::runtime_error(std::string("game server: eventfd: ") + std::strerror(errno));
    }
    // Set only after every step that closes fd on failure. m_listenFd >= 0 is what marks the
    // server as started, so a failed Start leaves Stop a no-op and Start callable again.
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

void GameServer::Stop() {
    if (m_listenFd < 0) {
        return;
    }
    // Nobody reads this eventfd, so a single write keeps it readable for every thread that polls
    // it, not just the first to wake.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
    // The accept thread must end before the map is emptied; otherwise it could still add a
    // connection after the swap.
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    // Swapped out under the lock but destroyed after it is released: a connection thread may be
    // waiting for m_lock in onMessage, and joining it with the lock held would deadlock.
    std::map<int, std::shared_ptr<GameServerConnection>> connections;
    {
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
    }
    connections.clear(); // joins each connection's thread
    ::close(m_listenFd);
    ::close(m_stopFd);
    // Reset last, once no thread started here polls these descriptors any more. m_nextId is kept,
    // so numbering continues after another Start.
    m_listenFd = -1;
    m_stopFd = -1;
    m_changed.notify_all();
}

void GameServer::AcceptLoop() {
    while (true) {
        pollfd waiters[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(waiters, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Log(std::string("game server: poll failed: ") + std::strerror(errno));
            return;
        }
        // Tested before accept, so a stop wins over a client that is waiting at the same moment.
        if (waiters[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED) {
                Log(std::string("game server: accept failed: ") + std::strerror(errno));
            }
            continue;
        }
        // Turns off Nagle's algorithm, so small writes such as the pieces of the split fault are
        // not held back and merged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        GameServerConnection::Settings settings;
        settings.profile = m_options.profile;
        settings.keepAlive = m_options.keepAlive;
        settings.startFault = m_options.fault;
        settings.splitSegmentBytes = m_options.splitSegmentBytes;
        settings.splitGap = m_options.splitGap;
        settings.log = [this](const std::string& line) { Log(line); };
        if (m_options.hall) {
            // One session per connection, made on its first message so it can send on that connection.
            settings.onRequest = [hall = m_options.hall, this, session = std::shared_ptr<HallSession>()](
                                     GameServerConnection& connection, std::uint16_t mainCmd,
                                     std::uint16_t subCmd, std::span<const std::uint8_t> body) mutable {
                if (!session) {
                    // The session lives inside this mutable callback, which the connection itself
                    // owns through its settings. That is why it persists between messages and why
                    // capturing the connection by reference holds up.
                    session = std::make_shared<HallSession>(
                        hall,
                        [&connection](std::uint16_t m, std::uint16_t s, std::span<const std::uint8_t> b) {
                            return connection.Send(m, s, b);
                        },
                        [this, id = connection.Id()](const std::string& line) {
                            Log("game connection " + std::to_string(id) + ": " + line);
                        });
                }
                return session->Handle(mainCmd, subCmd, body);
            };
        }
        if (m_options.recordMessages) {
            settings.onMessage = [this](GameMessage message) {
                {
                    // Connection threads append here concurrently; the order in which they get the
                    // lock is the order Messages() reports.
                    std::lock_guard lock(m_lock);
                    m_messages.push_back(std::move(message));
                }
                m_changed.notify_all();
            };
        }
        std::vector<std::shared_ptr<GameServerConnection>> finished; // joined outside the lock
        std::shared_ptr<GameServerConnection> connection;
        {
            std::lock_guard lock(m_lock);
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                // Ended connections are reaped only when another client is accepted. Until then
                // they stay in the map and can still be looked up by id.
                if (it->second->Finished()) {
                    finished.push_back(std::move(it->second));
                    it = m_connections.erase(it);
                } else {
                    ++it;
                }
            }
            const int id = m_nextId++;
            // The connection takes over fd and closes it in its destructor, while m_stopFd is only
            // lent and stays the server's.
            connection = std::make_shared<GameServerConnection>(id, fd, m_stopFd, std::move(settings));
            m_connections.emplace(id, connection);
        }
        // Started after it is in the map, so a caller who sees one of its messages can already
        // reach it by id.
        connection->Start();
        m_changed.notify_all();
    }
}

std::size_t GameServer::ConnectionCount() const {
    std::lock_guard lock(m_lock);
    // Counts accepted connections, including ended ones: after three accepts m_nextId is 4 and the
    // result is 3.
    return static_cast<std::size_t>(m_nextId - 1);
}

bool GameServer::WaitForClients(std::size_t count, std::chrono::milliseconds timeout) const {
    // A fixed end point, so the repeated short waits below cannot stretch the total timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_lock);
    while (true) {
        // Recounted from zero on each pass, since the wait releases the lock and the map may
        // change meanwhile. The count comes before the time check, so even a zero timeout gets one
        // look.
        std::size_t keyed = 0;
        for (const auto& [id, connection] : m_connections) {
            keyed += connection->Stats().hasClientKey ? 1 : 0;
        }
        if (keyed >= count) {
            return true;
        }
        // Keys arrive without a notification; look again every few milliseconds.
        if (m_changed.wait_until(
                lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

bool GameServer::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    // With recordMessages off the list stays empty, so any count above 0 runs into the timeout.
    return m_changed.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
}

std::vector<GameMessage> GameServer::Messages() const {
    std::lock_guard lock(m_lock);
    return m_messages;
}

bool GameServer::Stats(int connection, GameConnectionStats& stats) const {
    std::lock_guard lock(m_lock);
    auto it = m_connections.find(connection);
    if (it == m_connections.end()) {
        // The caller's stats are left untouched for an id that was never given out or has been
        // reaped.
        return false;
    }
    stats = it->second->Stats();
    return true;
}

bool GameServer::With(int connection, const std::function<bool(GameServerConnection&)>& action) {
    std::shared_ptr<GameServerConnection> found;
    {
        std::lock_guard lock(m_lock);
        auto it = m_connections.find(connection);
        if (it == m_connections.end()) {
            return false;
        }
        // The copied pointer keeps the connection alive if it is reaped meanwhile, and lets the
        // action run without m_lock, so a slow write does not hold up the accept thread or other
        // callers.
        found = it->second;
    }
    return action(*found);
}

bool GameServer::Send(int connection, std::uint16_t mainCmd, std::uint16_t subCmd,
                      std::span<const std::uint8_t> body) {
    return With(connection, [&](GameServerConnection& c) { return c.Send(mainCmd, subCmd, body); });
}

bool GameServer::Fault(int connection, GameFault fault) {
    return With(connection, [&](GameServerConnection& c) { return c.Fault(fault); });
}

} // namespace hall
