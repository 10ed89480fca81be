#pragma once
// Errors of the packet codec. A ProtocolError means the peer sent something that cannot be a packet;
// the connection code maps it to its receive-failure code and closes the connection.

#include <stdexcept>
#include <string>

namespace hall {

enum class ProtocolErrorKind {
    SizeTooSmall,    ///< wPacketSize below 12: there is no command to read.
    SizeTooLarge,    ///< wPacketSize above 8192: the packet buffer cannot hold it.
    Truncated,       ///< Fewer bytes given than the head announces.
    BadInflate,      ///< A body flagged as compressed is not a complete zlib stream.
    InflateTooLarge, ///< A compressed body inflates past the 4 MiB limit.
    MissingKey,      ///< A client's first packet too short to carry the cipher key (server side).
};

/// A received packet that cannot be taken apart; nothing of it may be dispatched.
class ProtocolError : public std::runtime_error {
public:
    ProtocolError(ProtocolErrorKind kind, const std::string& message)
        : std::runtime_error(message), m_kind(kind) {}
    ProtocolErrorKind Kind() const noexcept { return m_kind; }

private:
    ProtocolErrorKind m_kind;
};

/// A body that does not fit in one packet; raised before the cipher runs, so nothing changed.
class PacketTooLargeError : public std::length_error {
public:
    using std::length_error::length_error;
};

} // namespace hall
