#pragma once
// Protocol constants of the game-server connection that belong to framing.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hall::GlobalDef {

/// Main command of connection-level (kernel) messages.
inline constexpr std::uint16_t MDM_KN_COMMAND = 0;
/// Keep-alive probe; answered at once with the same command.
inline constexpr std::uint16_t SUB_KN_DETECT_SOCKET = 1;
/// The server orders the connection closed.
inline constexpr std::uint16_t SUB_KN_SHUT_DOWN_SOCKET = 2;
/// Size of every packet buffer and of the receive chunk buffer.
inline constexpr std::uint32_t SOCKET_BUFFER = 8192;
/// Declared only: the game-server connections apply no time-out.
inline constexpr std::int32_t SOCKET_TIME_OUT = 5000;
inline constexpr std::uint16_t GATEWAY_SERVER_PORT = 9000;
/// Not used by the host. Loopback, like every default address of ours.
inline constexpr std::string_view GATEWAY_SERVER_ADDRESS = "127.0.0.1";
inline constexpr std::uint8_t INVALID_BYTE = 255;
inline constexpr std::uint16_t INVALID_WORD = 65535;
inline constexpr std::uint32_t INVALID_DWORD = 4294967295u;

} // namespace hall::GlobalDef
