/*
 * Turns MD5 digests into lowercase hex for memory or a whole file, feeding a file through in 64
 * KiB blocks so its size does not matter.
 */
#include "engine/Md5.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace engine {

std::string Md5Stream::HexDigest() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&m_context, digest.size(), digest.data()); // also resets the context
    std::string out(MD5_DIGEST_SIZE * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: byte 0xa7 becomes 'a' then '7'.
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    return out;
}

std::string Md5Hex(std::string_view data) {
    Md5Stream stream;
    stream.Update(data);
    return stream.HexDigest();
}

std::string Md5FileHex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + file.string());
    Md5Stream stream;
    std::array<char, 64 * 1024> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually comes up short and ends the loop, so the count actually read is
        // what gets hashed.
        stream.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also stops the loop; only bad() marks a real read error.
    if (in.bad())
        throw std::runtime_error("cannot read " + file.string());
    return stream.HexDigest();
}

} // namespace engine
