/*
 * Computes MD5 digests with nettle and returns them as lowercase hexadecimal text. Whole strings
 * and files go through the same incremental stream, so equal bytes give equal digests however they
 * are split up.
 */
#include "core/Md5.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include <nettle/md5.h>

namespace hall {

// The header keeps the context as raw aligned bytes and needs no nettle include; this check stops
// the build if nettle's struct outgrows them.
static_assert(sizeof(md5_ctx) <= 128, "Md5Stream context too small");

namespace {

md5_ctx* Context(unsigned char* storage) { return reinterpret_cast<md5_ctx*>(storage); }

std::string ToHex(const std::array<std::uint8_t, MD5_DIGEST_SIZE>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(MD5_DIGEST_SIZE * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The high half comes first: byte 0xA7 becomes "a7".
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    return out;
}

} // namespace

Md5Stream::Md5Stream() { md5_init(Context(m_context)); }

void Md5Stream::Update(std::string_view data) {
    md5_update(Context(m_context), data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
}

std::string Md5Stream::FinishHex() {
    std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(Context(m_context), digest.size(), digest.data()); // also resets the context
    return ToHex(digest);
}

std::string Md5Hex(std::string_view data) {
    Md5Stream stream;
    stream.Update(data);
    return stream.FinishHex();
}

std::string Md5FileHex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    Md5Stream stream;
    std::array<char, 64 * 1024> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually comes up short and sets the fail state, yet gcount still reports
        // its bytes, so they are hashed before the loop ends.
        stream.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return stream.FinishHex();
}

} // namespace hall
