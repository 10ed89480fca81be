/*
 * Turns the finished MD5 into lowercase hex, high half first: byte 0x3f becomes "3f". Taking the
 * digest also resets nettle's context.
 */
#include "engine/web/Md5Stream.h"

namespace engine {

std::string Md5Stream::HexDigest() {
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&m_context, sizeof digest, digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof digest);
    for (std::uint8_t byte : digest) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 15]);
    }
    return text;
}

} // namespace engine
