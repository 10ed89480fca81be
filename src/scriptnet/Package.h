#pragma once
// Package: one received message or connection event of the script socket client, as scripts see it.

#include "engine/ScriptSlot.h"
#include "gamenet/ByteBuffer.h"

#include <cstdint>
#include <memory>
#include <span>

namespace hall {

/// Command, body buffer, body length and socket ID of one message. Scripts create and modify them.
struct Package {
    std::uint16_t wMainCmdID = 0;
    std::uint16_t wSubCmdID = 0;
    std::uint32_t wSize = 0; ///< body length in bytes
    std::uint16_t socketID = 0;
    /// Where the script runtime keeps this package's userdata: one arrives with every message.
    engine::ScriptSlot scriptSlot;

    explicit Package(std::uint16_t socketID_) : socketID(socketID_) {}
    Package(std::uint16_t wMainCmdID_, std::uint16_t wSubCmdID_, std::shared_ptr<ByteBuffer> buffer_,
            std::uint32_t wSize_, std::uint16_t socketID_)
        : wMainCmdID(wMainCmdID_), wSubCmdID(wSubCmdID_), wSize(wSize_), socketID(socketID_),
          m_buffer(std::move(buffer_)) {}
    /// A copy holds its buffer as any package does (owning it).
    Package(const Package& other);
    Package& operator=(const Package& other);

private:
    friend std::shared_ptr<Package> ReceivedPackage(std::uint16_t, std::uint16_t, std::span<const std::uint8_t>,
                                                    std::uint16_t);
    friend std::shared_ptr<ByteBuffer> BufferOf(const Package& package);
    friend void SetBuffer(Package& package, std::shared_ptr<ByteBuffer> value);
    /// The body buffer (BufferOf, SetBuffer): read mode over a received body; write mode for a loss
    /// text or a message to send; may be absent. A received message's buffer lies in the package's
    /// own allocation (ReceivedPackage) and this pointer to it does not own it (that would keep the
    /// allocation alive for ever), which is why it is reached only through BufferOf, which gives a
    /// pointer that owns what it points at.
    std::shared_ptr<ByteBuffer> m_buffer;
    /// ReceivedPackage: the buffer in this package's allocation, and that allocation.
    const ByteBuffer* m_ownBuffer = nullptr;
    std::weak_ptr<void> m_block;
};

/// A received message's package, its read-mode buffer and a copy of its body in one allocation: the
/// scripts' collector frees packages long after they were made, when their memory has left the
/// cache, so each separate block costs a cold free. A kept package or buffer keeps exactly this.
std::shared_ptr<Package> ReceivedPackage(std::uint16_t main, std::uint16_t sub, std::span<const std::uint8_t> body,
                                         std::uint16_t socketID);
/// The package's buffer (scripts' `package.buffer`), as a pointer that keeps it alive on its own.
std::shared_ptr<ByteBuffer> BufferOf(const Package& package);
/// Sets the package's buffer; its own buffer given back is held as before, without owning it.
void SetBuffer(Package& package, std::shared_ptr<ByteBuffer> value);

/// One entry of the socket event queue: a Protocal code and its package.
using SocketEvent = std::pair<std::int32_t, std::shared_ptr<Package>>;

} // namespace hall
