/*
 * Creates and copies packages whose buffer is either shared in the ordinary way or lies in the
 * package's own allocation. ReceivedPackage builds that single block, with a non-owning pointer
 * from package to buffer. BufferOf turns this pointer into one that owns the block, and SetBuffer
 * turns it back. Copying goes through BufferOf, so a copy of a received package keeps the whole
 * original block alive.
 */
#include "scriptnet/Package.h"

#include "gamenet/TailAllocator.h"

#include <cstring>

namespace hall {

namespace {

struct ReceivedBlock {
    Package package;
    ByteBuffer buffer;
    ReceivedBlock(std::uint16_t main, std::uint16_t sub, std::uint32_t size, std::uint16_t socketID)
        : package(main, sub, nullptr, size, socketID) {}
};

} // namespace

// scriptSlot is not taken over: the copy starts with a fresh one, and assignment leaves the
// target's as it is.
Package::Package(const Package& other)
    : wMainCmdID(other.wMainCmdID), wSubCmdID(other.wSubCmdID), wSize(other.wSize), socketID(other.socketID),
      m_buffer(BufferOf(other)) {}

Package& Package::operator=(const Package& other) {
    if (this != &other) {
        SetBuffer(*this, BufferOf(other));
        wMainCmdID = other.wMainCmdID;
        wSubCmdID = other.wSubCmdID;
        wSize = other.wSize;
        socketID = other.socketID;
    }
    return *this;
}

std::shared_ptr<Package> ReceivedPackage(std::uint16_t main, std::uint16_t sub, std::span<const std::uint8_t> body,
                                         std::uint16_t socketID) {
    std::uint8_t* tail = nullptr;
    auto block = std::allocate_shared<ReceivedBlock>(TailAllocator<ReceivedBlock>(body.size(), &tail), main, sub,
                                                     static_cast<std::uint32_t>(body.size()), socketID);
    // An empty body has no bytes to copy, and memcpy must not be given null pointers even for
    // length 0.
    if (!body.empty())
        std::memcpy(tail, body.data(), body.size());
    block->buffer.ReadOverTail({tail, body.size()});
    Package& package = block->package;
    package.m_buffer = std::shared_ptr<ByteBuffer>(std::shared_ptr<void>(), &block->buffer);
    package.m_ownBuffer = &block->buffer;
    package.m_block = block;
    // Aliasing pointer: it points at the package but owns the block, so buffer and body live as
    // long as the package.
    return std::shared_ptr<Package>(std::move(block), &package);
}

std::shared_ptr<ByteBuffer> BufferOf(const Package& package) {
    if (package.m_ownBuffer && package.m_buffer.get() == package.m_ownBuffer) {
        // Valid whenever the package is: it lies in the block, which a caller holding the package holds.
        return std::shared_ptr<ByteBuffer>(package.m_block.lock(), package.m_buffer.get());
    }
    return package.m_buffer;
}

void SetBuffer(Package& package, std::shared_ptr<ByteBuffer> value) {
    if (package.m_ownBuffer && value.get() == package.m_ownBuffer)
        value = std::shared_ptr<ByteBuffer>(std::shared_ptr<void>(), value.get());
    package.m_buffer = std::move(value);
}

} // namespace hall
