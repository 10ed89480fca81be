#include "gamenet/Compress.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <zlib.h>

namespace hall {
namespace {

// deflateInit allocates about 256 KiB; doing that per packet would cost more than compressing a
// small body. One stream per thread, reset between uses, gives the same bytes as a fresh one.
class DeflateStream {
public:
    DeflateStream() {
        if (deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~DeflateStream() { deflateEnd(&m_stream); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream{};
};

class InflateStream {
public:
    InflateStream() {
        if (inflateInit(&m_stream) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~InflateStream() { inflateEnd(&m_stream); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream{};
};

constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();

} // namespace

std::vector<std::uint8_t> Compress::CompressBytes(std::span<const std::uint8_t> source) {
    if (source.size() > kMaxChunk) {
        throw std::length_error("CompressBytes: input too large");
    }
    thread_local DeflateStream deflater;
    z_stream& zs = deflater.Get();
    if (deflateReset(&zs) != Z_OK) {
        throw std::runtime_error("CompressBytes: deflate stream could not be reset");
    }
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(source.size())));
    zs.next_in = const_cast<Bytef*>(source.data());
    zs.avail_in = static_cast<uInt>(source.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // deflateBound guarantees that one Z_FINISH call completes the stream.
    const int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("CompressBytes: deflate failed");
    }
    out.resize(zs.total_out);
    return out;
}

std::vector<std::uint8_t> Compress::DecompressBytes(std::span<const std::uint8_t> source, std::size_t limit) {
    if (source.size() > kMaxChunk) {
        throw InflateError(false, "DecompressBytes: input too large");
    }
    thread_local InflateStream inflater;
    z_stream& zs = inflater.Get();
    if (inflateReset(&zs) != Z_OK) {
        throw std::runtime_error("DecompressBytes: inflate stream could not be reset");
    }
    zs.next_in = const_cast<Bytef*>(source.data());
    zs.avail_in = static_cast<uInt>(source.size());

    // Start from a guess of the ratio and double, never past the limit: a small hostile stream
    // cannot make us allocate more than it really inflates to (plus one step of doubling).
    std::vector<std::uint8_t> out(std::min(limit, std::max<std::size_t>(source.size() * 4, 4096)));
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= limit) {
                // The output is full at the limit; inflating one more byte tells whether the stream
                // really ends here.
                std::uint8_t probe = 0;
                zs.next_out = &probe;
                zs.avail_out = 1;
                const int rc = inflate(&zs, Z_FINISH);
                if (zs.avail_out == 0) {
                    throw InflateError(true, "DecompressBytes: inflated body larger than " +
                                                 std::to_string(limit) + " bytes");
                }
                if (rc == Z_STREAM_END) {
                    break;
                }
                throw InflateError(false, "DecompressBytes: truncated or bad zlib stream");
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(std::min(out.size() - produced, kMaxChunk));
        const std::size_t before = zs.avail_out;
        // Z_FINISH: when the output fits, zlib skips keeping a copy of it as its window.
        const int rc = inflate(&zs, Z_FINISH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END) {
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw InflateError(false,
                               std::string("DecompressBytes: ") + (zs.msg ? zs.msg : "bad zlib stream"));
        }
        if (zs.avail_out != 0) {
            // Room was left and the stream did not end: the input ran out.
            throw InflateError(false, "DecompressBytes: truncated zlib stream");
        }
    }
    if (zs.avail_in != 0) {
        throw InflateError(false, "DecompressBytes: bytes after the end of the zlib stream");
    }
    out.resize(produced);
    return out;
}

void Compress::CopyStream(std::istream& input, std::ostream& output) {
    char chunk[2000];
    for (;;) {
        input.read(chunk, sizeof chunk);
        const std::streamsize got = input.gcount();
        if (got <= 0) {
            break;
        }
        output.write(chunk, got);
    }
    output.flush();
}

} // namespace hall
