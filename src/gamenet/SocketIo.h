#pragma once
// Blocking IPv4 TCP primitives of the game-server connections: a bounded connect, a bounded write of
// every byte without SIGPIPE, and a receive that retries on interrupts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hall::socketio {

/// Resolves `host` for IPv4 (first address), connects within `timeout` and returns a blocking
/// descriptor with TCP_NODELAY, or -1 with the reason in `why`. Ports outside 1-65535 fail.
int ConnectIPv4(const std::string& host, int port, std::chrono::milliseconds timeout, std::string& why);

enum class WriteResult { Done, Failed, TimedOut };

/// Writes all `size` bytes within `timeout` (no-signal, non-blocking sends polled for room).
/// `written` tells how many bytes left before a failure.
WriteResult WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
                     std::size_t& written, std::string& why);

/// One blocking receive of at most `size` bytes: > 0 bytes read, 0 end of stream, -1 failure
/// (reason in `why`).
long Receive(int fd, std::uint8_t* into, std::size_t size, std::string& why);

} // namespace hall::socketio
