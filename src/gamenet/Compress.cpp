#include "gamenet/Compress.h"

#include <algorithm>
#include <istream>
#include <libdeflate.h>
#include <new>
#include <ostream>
#include <string>

namespace hall {
namespace {

// A compressor or decompressor is allocated once per thread and reused: allocating one costs more
// than compressing a small body. libdeflate keeps no state between calls, so a reused one gives the
// same bytes as a fresh one.
struct Compressor {
    Compressor() : handle(libdeflate_alloc_compressor(kLevel)) {
        if (!handle) {
            throw std::bad_alloc();
        }
    }
    ~Compressor() { libdeflate_free_compressor(handle); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    // zlib's default level; the peers read any level.
    static constexpr int kLevel = 6;
    libdeflate_compressor* handle;
};

struct Decompressor {
    Decompressor() : handle(libdeflate_alloc_decompressor()) {
        if (!handle) {
            throw std::bad_alloc();
        }
    }
    ~Decompressor() { libdeflate_free_decompressor(handle); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    libdeflate_decompressor* handle;
    // Inflated bytes land here first (libdeflate wants all the room up front), then are copied out
    // at their exact size. Kept small between calls.
    std::vector<std::uint8_t> scratch;
};

constexpr std::size_t kFirstScratch = 64 * 1024;
constexpr std::size_t kKeptScratch = 256 * 1024;

} // namespace

std::vector<std::uint8_t> Compress::CompressBytes(std::span<const std::uint8_t> source) {
    thread_local Compressor compressor;
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.handle, source.size()));
    const std::size_t written =
        libdeflate_zlib_compress(compressor.handle, source.data(), source.size(), out.data(), out.size());
    if (written == 0) {
        // Cannot happen with the bound's room; an error rather than an empty body on the wire.
        throw std::runtime_error("CompressBytes: deflate failed");
    }
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> Compress::DecompressBytes(std::span<const std::uint8_t> source, std::size_t limit) {
    thread_local Decompressor decompressor;
    std::vector<std::uint8_t>& scratch = decompressor.scratch;
    // Grows by doubling, never past the limit: a small hostile stream cannot make us allocate more
    // than it really inflates to (plus one step of doubling).
    std::size_t room = std::min(limit, std::max(kFirstScratch, source.size() * 4));
    for (;;) {
        std::size_t used = 0;
        std::size_t produced = 0;
        // One byte more than the limit tells a stream that ends exactly there from a longer one.
        const std::size_t avail = room < limit ? room : limit + 1;
        if (scratch.size() < avail) {
            scratch.resize(avail);
        }
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(
            decompressor.handle, source.data(), source.size(), scratch.data(), avail, &used, &produced);
        if (rc == LIBDEFLATE_SUCCESS) {
            if (produced > limit) {
                throw InflateError(true, "DecompressBytes: inflated body larger than " +
                                             std::to_string(limit) + " bytes");
            }
            if (used != source.size()) {
                throw InflateError(false, "DecompressBytes: bytes after the end of the zlib stream");
            }
            std::vector<std::uint8_t> out(scratch.begin(),
                                          scratch.begin() + static_cast<std::ptrdiff_t>(produced));
            if (scratch.size() > kKeptScratch) {
                std::vector<std::uint8_t>().swap(scratch);
            }
            return out;
        }
        if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (avail > limit) {
                if (scratch.size() > kKeptScratch) {
                    std::vector<std::uint8_t>().swap(scratch);
                }
                // libdeflate stops at the first byte past the room; the stream may still be bad
                // further on, but it is refused either way.
                throw InflateError(true, "DecompressBytes: inflated body larger than " +
                                             std::to_string(limit) + " bytes");
            }
            room = std::min(limit, room * 2);
            continue;
        }
        if (scratch.size() > kKeptScratch) {
            std::vector<std::uint8_t>().swap(scratch);
        }
        throw InflateError(false, "DecompressBytes: truncated or bad zlib stream");
    }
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
