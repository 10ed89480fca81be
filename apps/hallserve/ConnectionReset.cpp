#include "ConnectionReset.h"

#include <cstdlib>
#include <dirent.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall {
namespace {

bool SameEndpoint(const sockaddr_storage& address, socklen_t length, const std::string& host, int port) {
    char hostText[NI_MAXHOST];
    char portText[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, hostText, sizeof hostText,
                      portText, sizeof portText, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    return host == hostText && std::atoi(portText) == port;
}

// The HTTP library does not hand its socket to request handlers, so the socket is found by its
// address pair among this process's descriptors. -1 when not found.
int FindSocket(const ConnectionAddress& connection) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int found = -1;
    while (dirent* item = ::readdir(folder)) {
        char* end = nullptr;
        long fd = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || fd == ::dirfd(folder))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (SameEndpoint(local, localLength, connection.localAddress, connection.localPort) &&
            SameEndpoint(peer, peerLength, connection.remoteAddress, connection.remotePort)) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(folder);
    return found;
}

} // namespace

bool ResetConnection(const ConnectionAddress& connection) {
    int fd = FindSocket(connection);
    if (fd < 0)
        return false;
    // Disconnecting a connected TCP socket with AF_UNSPEC aborts it with a RST; the descriptor stays
    // valid (writes fail), so the library closes it as usual.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    return ::connect(fd, &unspecified, sizeof unspecified) == 0;
}

bool ShutdownSending(const ConnectionAddress& connection) {
    int fd = FindSocket(connection);
    return fd >= 0 && ::shutdown(fd, SHUT_WR) == 0;
}

} // namespace hall
