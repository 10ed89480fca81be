/*
 * Describes the packet heads from outside, by specialising LayoutTraits, so the structs carry no
 * HALL_RECORD of their own. The offsets here have to follow any change to those structs.
 */
#pragma once
// Wire layouts of the packet heads, so that CommonFunctions converts them like any other record.

#include "gamenet/PacketHead.h"
#include "protocol/RecordLayout.h"

namespace hall::record {

// Two bytes, a 16-bit size and a 32-bit field: 1 + 1 + 2 + 4 = 8.
template <>
struct LayoutTraits<CMD_Info> {
    static constexpr auto Get() {
        return MakeLayout<Packing::Packed, 8>(
            Field(&CMD_Info::cbVersion, 0, "cbVersion"), Field(&CMD_Info::cbCheckCode, 1, "cbCheckCode"),
            Field(&CMD_Info::wPacketSize, 2, "wPacketSize"), Field(&CMD_Info::dwReserved, 4, "dwReserved"));
    }
};

template <>
struct LayoutTraits<CMD_Command> {
    static constexpr auto Get() {
        return MakeLayout<Packing::Packed, 4>(Field(&CMD_Command::wMainCmdID, 0, "wMainCmdID"),
                                              Field(&CMD_Command::wSubCmdID, 2, "wSubCmdID"));
    }
};

// Nests both layouts above: CommandInfo starts at 8, where CMD_Info ends, and 8 + 4 = 12.
template <>
struct LayoutTraits<CMD_Head> {
    static constexpr auto Get() {
        return MakeLayout<Packing::Packed, 12>(Field(&CMD_Head::CmdInfo, 0, "CmdInfo"),
                                               Field(&CMD_Head::CommandInfo, 8, "CommandInfo"));
    }
};

} // namespace hall::record
