#pragma once
// MD5 digests as 32 lowercase hexadecimal digits: the one home of hashing for version lists,
// downloads and the script utilities.

#include <filesystem>
#include <string>
#include <string_view>

namespace hall {

/// Digest of the bytes of `data`.
std::string Md5Hex(std::string_view data);

/// Digest of a file's bytes, read as a stream. Throws std::runtime_error naming the file when it
/// cannot be opened or read.
std::string Md5FileHex(const std::filesystem::path& file);

/// Incremental digest for data that arrives in pieces (downloads).
class Md5Stream {
public:
    Md5Stream();
    void Update(std::string_view data);
    /// The digest of everything written so far; the stream starts over afterwards.
    std::string FinishHex();

private:
    alignas(8) unsigned char m_context[128];
};

} // namespace hall
