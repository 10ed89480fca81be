#pragma once
// MD5 digests as 32 lowercase hexadecimal digits: the one home of hashing for version lists,
// downloads, bundles and the script utilities.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nettle/md5.h>
#include <string>
#include <string_view>

namespace engine {

/// Digest of data that arrives in pieces (downloads, large files).
class Md5Stream {
public:
    Md5Stream() { md5_init(&m_context); }
    void Update(const void* data, std::size_t size) {
        md5_update(&m_context, size, static_cast<const std::uint8_t*>(data));
    }
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    /// The digest of everything written so far; the stream starts over afterwards.
    std::string HexDigest();

private:
    md5_ctx m_context;
};

/// Digest of the bytes of `data`.
std::string Md5Hex(std::string_view data);

/// Digest of a file's bytes, read as a stream. Throws std::runtime_error naming the file when it
/// cannot be opened or read.
std::string Md5FileHex(const std::filesystem::path& file);

} // namespace engine
