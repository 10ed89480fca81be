#pragma once
// The packet heads: CMD_Info (8 bytes, sent in plain), CMD_Command (4 bytes) and CMD_Head (both),
// packed and little-endian on the wire.

#include <cstddef>
#include <cstdint>
#include <span>

namespace hall {

/// The plain part of the head: compression flag, check code, packet size.
struct CMD_Info {
    std::uint8_t cbVersion = 0;    ///< 0: body in plain form; otherwise a zlib stream.
    std::uint8_t cbCheckCode = 0;  ///< Makes the 8-bit sum of the plain command and body zero.
    std::uint16_t wPacketSize = 0; ///< Whole packet in bytes, head included.
    std::uint32_t dwReserved = 0;

    static constexpr std::size_t kSize = 8;
    /// Reads the first 8 bytes of `bytes` (which must hold at least 8).
    static CMD_Info Read(std::span<const std::uint8_t> bytes);
    void Write(std::span<std::uint8_t> bytes) const;
};

/// Main and sub command of a packet.
struct CMD_Command {
    std::uint16_t wMainCmdID = 0;
    std::uint16_t wSubCmdID = 0;

    static constexpr std::size_t kSize = 4;
    static CMD_Command Read(std::span<const std::uint8_t> bytes);
    void Write(std::span<std::uint8_t> bytes) const;
};

/// The 12-byte packet head.
struct CMD_Head {
    CMD_Info CmdInfo;
    CMD_Command CommandInfo;

    static constexpr std::size_t kSize = CMD_Info::kSize + CMD_Command::kSize;
    static CMD_Head Read(std::span<const std::uint8_t> bytes);
    void Write(std::span<std::uint8_t> bytes) const;
};

} // namespace hall
