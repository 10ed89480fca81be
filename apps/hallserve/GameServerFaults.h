#pragma once
// Fault modes of the development game server, chosen at start for every connection (--game-fault) or
// per connection by a message of the fault family, and the bytes the byte-level faults send.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

/// Test message families of the development game server.
namespace gamefamily {
/// Every message of this main command is sent back unchanged (same sub command and body).
inline constexpr std::uint16_t kEcho = 900;
/// The sub command names a GameFault that the server then performs on this connection.
inline constexpr std::uint16_t kFault = 901;
} // namespace gamefamily

/// What the server does wrong on a connection. The numbers are the sub commands of the fault family.
enum class GameFault : std::uint16_t {
    None = 0,
    Silence = 1,        ///< sends nothing on its own any more: no probes, no echoes
    ShutDown = 2,       ///< sends the shut-down order (main 0, sub 2)
    Garbage = 3,        ///< sends bytes that are no packet (a head announcing 5 bytes, then noise)
    Oversize = 4,       ///< sends a packet announcing 8200 bytes, above the 8192-byte limit
    Split = 5,          ///< sends every later packet in many small segments
    ResetMidPacket = 6, ///< sends the first half of a packet, then resets the connection
};

std::optional<GameFault> ParseGameFault(std::string_view name);
std::string_view GameFaultName(GameFault fault);
/// "silence, shutdown, garbage, oversize, split, reset".
std::string GameFaultNames();

/// 64 bytes whose head announces a size below 12, so a reader stops at the head.
std::vector<std::uint8_t> GarbageBytes();
/// A whole oversize packet: a head announcing 8200 bytes followed by 8192 bytes of filler.
std::vector<std::uint8_t> OversizeBytes();

} // namespace hall
