#pragma once
// Running MD5 of a byte stream, for checking downloads while they arrive.

#include <cstddef>
#include <nettle/md5.h>
#include <string>

namespace engine {

/// Feeds bytes in pieces; HexDigest gives 32 lowercase hex digits.
class Md5Stream {
public:
    Md5Stream() { md5_init(&m_context); }
    void Update(const void* data, std::size_t size) {
        md5_update(&m_context, size, static_cast<const std::uint8_t*>(data));
    }
    /// Ends the stream; the object starts over afterwards.
    std::string HexDigest();

private:
    md5_ctx m_context;
};

} // namespace engine
