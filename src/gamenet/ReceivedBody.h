#pragma once
// ReceivedBody: the body of one received game-server message as it travels to the main thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace hall {

/// A message body (after inflating): `size` bytes from `offset` of bytes that the messages cut from
/// one read share. One allocation per read instead of two per message, and the main thread, which
/// lets the bodies go, frees one block per read that the receive thread allocated, not each body:
/// a free into another thread's arena costs several local frees and contends with that thread.
struct ReceivedBody {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes; ///< null: an empty body
    std::uint32_t offset = 0;
    std::uint32_t size = 0;

    /// The body's bytes; valid while `bytes` is held.
    std::span<const std::uint8_t> Span() const {
        return bytes ? std::span<const std::uint8_t>(bytes->data() + offset, size) : std::span<const std::uint8_t>();
    }
    /// A body that is the whole of `whole`.
    static ReceivedBody Whole(std::shared_ptr<const std::vector<std::uint8_t>> whole) {
        const auto size = static_cast<std::uint32_t>(whole ? whole->size() : 0);
        return {std::move(whole), 0, size};
    }
};

} // namespace hall
