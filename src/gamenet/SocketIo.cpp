/*
 * Opens, writes and reads IPv4 TCP sockets, reporting failures as a return value plus a text in
 * why. The connect runs on a non-blocking socket so that poll can bound it; the socket then turns
 * blocking, which lets Receive wait without limit, while WriteAll asks for non-blocking sends and
 * keeps its own deadline. A signal that interrupts a wait does not count as a failure.
 */
#include "gamenet/SocketIo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall::socketio {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // Clamped because poll takes a negative time as no limit; a part of a millisecond rounds down
    // to 0.
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

int ConnectIPv4(const std::string& host, int port, std::chrono::milliseconds timeout, std::string& why) {
    // Port 0, which SendMessg passes when no address is set, stops here.
    if (port < 1 || port > 65535) {
        why = "port " + std::to_string(port) + " is outside 1-65535";
        return -1;
    }
    if (host.empty()) {
        why = "no host name";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
        why = "cannot resolve \"" + host + "\": " + ::gai_strerror(rc);
        return -1;
    }
    sockaddr_in address{};
    // The AF_INET hint makes the first result a sockaddr_in; it is copied before the list is
    // freed.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(static_cast<std::uint16_t>(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        why = "socket: " + ErrnoText(errno);
        return -1;
    }
    auto fail = [&](std::string reason) {
        why = std::move(reason);
        ::close(fd);
        return -1;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Both codes mean the connect goes on in the background, so poll waits for its end instead
        // of connect being called again.
        if (errno != EINPROGRESS && errno != EINTR) {
            return fail("connect: " + ErrnoText(errno));
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        pollfd waiter{fd, POLLOUT, 0};
        while (true) {
            // The time left is worked out again each round: with 5000 ms and a signal after 2000,
            // the next wait is 3000 ms at most.
            const int ready = ::poll(&waiter, 1, RemainingMs(deadline));
            if (ready > 0) {
                break;
            }
            if (ready == 0) {
                return fail("connect timed out after " + std::to_string(timeout.count()) + " ms");
            }
            if (errno != EINTR) {
                return fail("poll: " + ErrnoText(errno));
            }
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Poll also reports a refused connect as ready; SO_ERROR tells them apart, with 0 for
        // success.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return fail("getsockopt: " + ErrnoText(errno));
        }
        if (error != 0) {
            return fail("connect: " + ErrnoText(error));
        }
    }
    // Receives block; sends ask for non-blocking behaviour per call.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail("fcntl: " + ErrnoText(errno));
    }
    // Packets are whole writes; a keep-alive answer must not wait for an earlier packet's ACK.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

WriteResult WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
                     std::size_t& written, std::string& why) {
    written = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (written < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
        // would by default end the process. A short write goes on from its offset: 600 of 1000
        // bytes sent leaves 400.
        const ssize_t n = ::send(fd, data + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline covers the whole packet and is tested only when the socket cannot take
            // more bytes.
            const int left = RemainingMs(deadline);
            if (left == 0) {
                why = "write timed out after " + std::to_string(timeout.count()) + " ms";
                return WriteResult::TimedOut;
            }
            pollfd waiter{fd, POLLOUT, 0};
            if (::poll(&waiter, 1, left) < 0 && errno != EINTR) {
                why = "poll: " + ErrnoText(errno);
                return WriteResult::Failed;
            }
            continue;
        }
        why = n == 0 ? std::string("send wrote nothing") : "send: " + ErrnoText(errno);
        return WriteResult::Failed;
    }
    return WriteResult::Done;
}

long Receive(int fd, std::uint8_t* into, std::size_t size, std::string& why) {
    while (true) {
        const ssize_t n = ::recv(fd, into, size, 0);
        if (n >= 0) {
            // Zero means the stream has ended, by the peer or by a local shutdown; a positive
            // count may be less than size.
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            why = "recv: " + ErrnoText(errno);
            return -1;
        }
    }
}

} // namespace hall::socketio
