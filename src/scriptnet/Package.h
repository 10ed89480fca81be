#pragma once
// Package: one received message or connection event of the script socket client, as scripts see it.

#include "engine/ScriptSlot.h"
#include "gamenet/ByteBuffer.h"

#include <cstdint>
#include <memory>

namespace hall {

/// Command, body buffer, body length and socket ID of one message. Scripts create and modify them.
struct Package {
    std::uint16_t wMainCmdID = 0;
    std::uint16_t wSubCmdID = 0;
    /// Read mode over a received body; write mode for a loss text or a message to send; may be absent.
    std::shared_ptr<ByteBuffer> buffer;
    std::uint32_t wSize = 0; ///< body length in bytes
    std::uint16_t socketID = 0;
    /// Where the script runtime keeps this package's userdata: one arrives with every message.
    engine::ScriptSlot scriptSlot;

    explicit Package(std::uint16_t socketID_) : socketID(socketID_) {}
    Package(std::uint16_t wMainCmdID_, std::uint16_t wSubCmdID_, std::shared_ptr<ByteBuffer> buffer_,
            std::uint32_t wSize_, std::uint16_t socketID_)
        : wMainCmdID(wMainCmdID_), wSubCmdID(wSubCmdID_), buffer(std::move(buffer_)), wSize(wSize_),
          socketID(socketID_) {}
};

/// One entry of the socket event queue: a Protocal code and its package.
using SocketEvent = std::pair<std::int32_t, std::shared_ptr<Package>>;

} // namespace hall
