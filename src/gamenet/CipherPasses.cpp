#include "gamenet/CipherPasses.h"

#include "gamenet/ByteOrder.h"
#include "gamenet/PacketHead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hall::cipher {

using byteorder::LoadLe;
using byteorder::StoreLe;

namespace {

constexpr std::size_t kCipherStart = CMD_Info::kSize;

// Deciphers words first..last-1 (counted from offset 8) in place, each with the key derived from
// the ciphertext word before it. Walking backwards keeps every word's predecessor still enciphered
// when it is read, so the words need not wait on each other.
void XorWordsScalar(const CipherProfile& profile, std::uint8_t* words, std::size_t first, std::size_t last) {
    for (std::size_t w = last; w-- > first;) {
        const std::uint32_t c = LoadLe<std::uint32_t>(words + 4 * w);
        const std::uint32_t previous = LoadLe<std::uint32_t>(words + 4 * (w - 1));
        StoreLe(words + 4 * w, c ^ profile.DeriveKey(previous));
    }
}

#if defined(__x86_64__)
// The same for eight words at a time; the host is little-endian, so words load as they are.
__attribute__((target("avx2"))) void XorWordsAvx2(const CipherProfile& profile, std::uint8_t* words,
                                                  std::size_t first, std::size_t last) {
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(profile.SeedMultiplier()));
    const __m256i add = _mm256_set1_epi32(static_cast<int>(profile.SeedAddend()));
    const __m256i packetKey = _mm256_set1_epi32(static_cast<int>(profile.PacketKey()));
    const __m256i lowMask = _mm256_set1_epi32(0xFFFF);
    const __m256i highMask = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    std::size_t w = last;
    while (w >= first + 8) {
        w -= 8;
        auto* at = reinterpret_cast<__m256i*>(words + 4 * w);
        const __m256i c = _mm256_loadu_si256(at);
        const __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * w - 4));
        const __m256i low = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(previous, lowMask), mul), add), 16);
        const __m256i high = _mm256_and_si256(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(previous, 16), mul), add), highMask);
        const __m256i key = _mm256_xor_si256(_mm256_or_si256(high, low), packetKey);
        _mm256_storeu_si256(at, _mm256_xor_si256(c, key));
    }
    XorWordsScalar(profile, words, first, w);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void XorWords(const CipherProfile& profile, std::uint8_t* words, std::size_t first, std::size_t last) {
#if defined(__x86_64__)
    if constexpr (std::endian::native == std::endian::little) {
        if (HasAvx2()) {
            XorWordsAvx2(profile, words, first, last);
            return;
        }
    }
#endif
    XorWordsScalar(profile, words, first, last);
}

} // namespace

void CheckBuffer(std::span<const std::uint8_t> buffer, std::size_t wDataSize, std::size_t extra,
                 const char* operation) {
    if (wDataSize < CMD_Head::kSize) {
        throw std::invalid_argument(std::string(operation) + ": packet shorter than its 12-byte head");
    }
    if (buffer.size() < std::max(PaddedSize(wDataSize), wDataSize + extra)) {
        throw std::invalid_argument(std::string(operation) + ": packet buffer too small");
    }
}

std::uint32_t EncipherPacket(const CipherProfile& profile, std::span<std::uint8_t> buffer,
                             std::uint16_t wDataSize, std::uint8_t& round, std::uint32_t key,
                             const std::uint8_t* body) {
    std::uint8_t* const data = buffer.data();
    const std::size_t bodySize = wDataSize - CMD_Head::kSize;
    const std::size_t fullWords = bodySize / 4;
    const std::size_t tail = bodySize % 4;
    if (body == nullptr) {
        body = data + CMD_Head::kSize;
    }

    // The check code covers the plain command and body; this loop vectorises.
    std::uint8_t sum = 0;
    for (std::size_t i = CMD_Info::kSize; i < CMD_Head::kSize; ++i) {
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    for (std::size_t i = 0; i < bodySize; ++i) {
        sum = static_cast<std::uint8_t>(sum + body[i]);
    }

    const std::uint8_t* const lookup = profile.SendLookup();
    const std::uint32_t packetKey = profile.PacketKey();
    const std::uint32_t mul = profile.SeedMultiplier();
    const std::uint32_t add = profile.SeedAddend();
    // Substitution and XOR run fused, word by word: a word's substitution needs only its own plain
    // bytes and offset, so it overlaps with the serial key chain, which is the whole cost here. The
    // chain is kept without the packet key (mixed into the plaintext side) to shorten its path.
    std::uint32_t chain = key ^ packetKey;
    unsigned offset = round;
    const auto substitute = [&](std::uint32_t x) {
        const std::uint8_t* const m = lookup + offset;
        offset = (offset + 12) & 0xFF;
        return std::uint32_t{m[x & 0xFF]} | std::uint32_t{m[3 + ((x >> 8) & 0xFF)]} << 8 |
               std::uint32_t{m[6 + ((x >> 16) & 0xFF)]} << 16 | std::uint32_t{m[9 + (x >> 24)]} << 24;
    };
    const auto step = [&](std::uint32_t substituted, std::uint8_t* at) {
        const std::uint32_t c = (substituted ^ packetKey) ^ chain;
        StoreLe(at, c);
        const std::uint32_t low = ((c & 0xFFFFu) * mul + add) >> 16;
        const std::uint32_t high = ((c >> 16) * mul + add) & 0xFFFF0000u;
        chain = high | low;
    };
    step(substitute(LoadLe<std::uint32_t>(data + kCipherStart)), data + kCipherStart);
    std::uint8_t* const out = data + CMD_Head::kSize;
    for (std::size_t w = 0; w < fullWords; ++w) {
        step(substitute(LoadLe<std::uint32_t>(body + 4 * w)), out + 4 * w);
    }
    if (tail > 0) {
        // The last word is partial: its pad bytes are zero and are not substituted.
        std::uint32_t substituted = 0;
        for (std::size_t i = 0; i < tail; ++i) {
            substituted |= std::uint32_t{lookup[body[4 * fullWords + i] + offset]} << (8 * i);
            offset = (offset + 3) & 0xFF;
        }
        step(substituted, out + 4 * fullWords);
    }
    round = static_cast<std::uint8_t>(offset);

    CMD_Info info = CMD_Info::Read(buffer);
    info.cbCheckCode = static_cast<std::uint8_t>(-sum);
    info.wPacketSize = wDataSize;
    info.Write(buffer);
    return chain ^ packetKey;
}

std::uint32_t DecipherPacket(const CipherProfile& profile, std::span<std::uint8_t> buffer,
                             std::uint16_t wDataSize, std::uint8_t& round, std::uint32_t key) {
    std::uint8_t* const data = buffer.data();
    std::uint8_t* const words = data + kCipherStart;
    const std::size_t end = PaddedSize(wDataSize);
    const std::size_t count = (end - kCipherStart) / 4;
    const auto wordAt = [&](std::size_t w) { return LoadLe<std::uint32_t>(words + 4 * w); };

    // Every key is derived from the ciphertext word before it, so all keys are known up front.
    if (wDataSize < end) {
        // The sender's zero pad bytes enciphered to the high-order bytes of its key for the last
        // word: rebuild them so that the last word and the next key come out right. They decipher
        // back to zero and are not substituted.
        const std::uint32_t lastKey = count > 1 ? profile.DeriveKey(wordAt(count - 2)) : key;
        std::uint8_t keyBytes[4];
        StoreLe(keyBytes, lastKey);
        for (std::size_t i = wDataSize; i < end; ++i) {
            data[i] = keyBytes[i - (end - 4)];
        }
    }
    const std::uint32_t nextKey = profile.DeriveKey(wordAt(count - 1));
    XorWords(profile, words, 1, count);
    StoreLe(words, wordAt(0) ^ key);

    const std::uint8_t* const map = profile.RecvByteMap().data();
    unsigned offset = round;
    std::size_t i = kCipherStart;
    for (; i + 4 <= wDataSize; i += 4) {
        const std::uint32_t p = LoadLe<std::uint32_t>(data + i);
        data[i] = static_cast<std::uint8_t>(map[p & 0xFF] - offset);
        data[i + 1] = static_cast<std::uint8_t>(map[(p >> 8) & 0xFF] - (offset + 3));
        data[i + 2] = static_cast<std::uint8_t>(map[(p >> 16) & 0xFF] - (offset + 6));
        data[i + 3] = static_cast<std::uint8_t>(map[p >> 24] - (offset + 9));
        offset += 12;
    }
    for (; i < wDataSize; ++i) {
        data[i] = static_cast<std::uint8_t>(map[data[i]] - offset);
        offset += 3;
    }
    round = static_cast<std::uint8_t>(offset);
    return nextKey;
}

} // namespace hall::cipher
