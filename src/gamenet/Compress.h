#pragma once
// Compress: deflate and inflate of packet bodies in the zlib format (2-byte zlib header, deflate data,
// Adler-32 trailer; window bits 15), done with libdeflate. Any zlib reads what it writes, and it
// reads what any zlib writes.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <vector>

namespace hall {

/// A zlib stream that does not inflate, or inflates past the caller's limit.
class InflateError : public std::runtime_error {
public:
    InflateError(bool tooLarge, const std::string& message)
        : std::runtime_error(message), m_tooLarge(tooLarge) {}
    /// True when the data was sound so far but its inflated size passes the limit.
    bool TooLarge() const noexcept { return m_tooLarge; }

private:
    bool m_tooLarge;
};

/// Stateless codec utility. The compressor and decompressor are reused per thread, so a call costs
/// what the data costs.
class Compress {
public:
    Compress() = delete;

    /// Inflated bodies never grow past this unless a caller asks for more.
    static constexpr std::size_t kDefaultInflateLimit = std::size_t{4} << 20;

    /// Deflates `source` at zlib's default level with the zlib wrapper; returns every byte written.
    static std::vector<std::uint8_t> CompressBytes(std::span<const std::uint8_t> source);

    /// Inflates one complete zlib stream. Throws InflateError when the data is not a complete
    /// stream, is followed by extra bytes, or inflates past `limit` bytes; never allocates more than
    /// `limit` bytes of output.
    static std::vector<std::uint8_t> DecompressBytes(std::span<const std::uint8_t> source,
                                                     std::size_t limit = kDefaultInflateLimit);

    /// Copies `input` to `output` in chunks of up to 2000 bytes until a read yields nothing, then
    /// flushes `output`.
    static void CopyStream(std::istream& input, std::ostream& output);
};

} // namespace hall
