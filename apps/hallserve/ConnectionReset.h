#pragma once
// Resets or half-closes one accepted TCP connection without closing the descriptor that the HTTP
// library still owns.

#include <string>

namespace hall {

/// Addresses of one accepted connection, as the HTTP library reports them.
struct ConnectionAddress {
    std::string localAddress;
    int localPort = 0;
    std::string remoteAddress;
    int remotePort = 0;
};

/// Finds the socket of this process with these addresses and sends a reset on it. False when no such
/// socket was found.
bool ResetConnection(const ConnectionAddress& connection);
/// Ends the sending side of the connection (the peer reads end of stream). False when not found.
bool ShutdownSending(const ConnectionAddress& connection);

} // namespace hall
