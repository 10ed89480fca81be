/*
 * Converts packet heads between structs and wire bytes, field by field at fixed offsets, so
 * neither struct padding nor host byte order shows on the wire. The combined head delegates to its
 * two parts, with the command directly after the info.
 */
#include "gamenet/PacketHead.h"

#include "gamenet/ByteOrder.h"

#include <cassert>

namespace hall {

using byteorder::LoadLe;
using byteorder::StoreLe;

CMD_Info CMD_Info::Read(std::span<const std::uint8_t> bytes) {
    // The caller guarantees the length; with NDEBUG defined this check compiles away.
    assert(bytes.size() >= kSize);
    CMD_Info info;
    info.cbVersion = bytes[0];
    info.cbCheckCode = bytes[1];
    // Low byte first: 0x10 0x00 at offsets 2 and 3 gives 16.
    info.wPacketSize = LoadLe<std::uint16_t>(bytes.data() + 2);
    info.dwReserved = LoadLe<std::uint32_t>(bytes.data() + 4);
    return info;
}

void CMD_Info::Write(std::span<std::uint8_t> bytes) const {
    assert(bytes.size() >= kSize);
    bytes[0] = cbVersion;
    bytes[1] = cbCheckCode;
    StoreLe(bytes.data() + 2, wPacketSize);
    StoreLe(bytes.data() + 4, dwReserved);
}

CMD_Command CMD_Command::Read(std::span<const std::uint8_t> bytes) {
    assert(bytes.size() >= kSize);
    return {LoadLe<std::uint16_t>(bytes.data()), LoadLe<std::uint16_t>(bytes.data() + 2)};
}

void CMD_Command::Write(std::span<std::uint8_t> bytes) const {
    assert(bytes.size() >= kSize);
    StoreLe(bytes.data(), wMainCmdID);
    StoreLe(bytes.data() + 2, wSubCmdID);
}

CMD_Head CMD_Head::Read(std::span<const std::uint8_t> bytes) {
    assert(bytes.size() >= kSize);
    // The command starts at byte 8, and a 12-byte input leaves exactly the 4 bytes it needs.
    return {CMD_Info::Read(bytes), CMD_Command::Read(bytes.subspan(CMD_Info::kSize))};
}

void CMD_Head::Write(std::span<std::uint8_t> bytes) const {
    assert(bytes.size() >= kSize);
    CmdInfo.Write(bytes);
    CommandInfo.Write(bytes.subspan(CMD_Info::kSize));
}

} // namespace hall
