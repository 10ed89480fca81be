/*
 * Runs packets through two stages: a byte substitution shifted by a running round, then an XOR
 * chain over 32-bit words where each cipher word yields the next key. Rounds and keys carry over
 * between packets, so an object stands for one end of a connection and must see its packets in
 * order. Sending and receiving keep separate state, joined only when the first packet of a
 * key-inserting sender sets both keys. The first 8 bytes stay outside the cipher.
 */
#pragma once
// A literal, byte-at-a-time rendering of the cipher's steps, as the oracle for the optimised passes.
// It keeps a whole 8192-byte buffer per packet, as the protocol describes, and moves the pad too.

#include "gamenet/CipherProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hall::test {

class ReferenceCipher {
public:
    explicit ReferenceCipher(const CipherProfile& p)
        : m_p(p), m_sendKey(p.InitialXorKey()), m_recvKey(p.InitialXorKey()) {}

    /// Server side, once the client's key has arrived: the send chain continues from that key.
    void AdoptKey(std::uint32_t key) { m_sendKey = key; }

    /// Client send: returns the bytes sent. `firstKey` is the key the first packet chooses.
    std::vector<std::uint8_t> Send(std::uint8_t version, std::uint16_t main, std::uint16_t sub,
                                   const std::vector<std::uint8_t>& body, bool insertKey,
                                   std::uint32_t firstKey) {
        std::vector<std::uint8_t> buf(8192, 0);
        buf[0] = version;
        Put16(buf, 8, main);
        Put16(buf, 10, sub);
        std::copy(body.begin(), body.end(), buf.begin() + 12);
        const std::size_t wDataSize = 12 + body.size();
        const std::size_t enc = wDataSize - 8;
        // A one-byte body gives enc 5 and pad 3, so two whole words are enciphered.
        const std::size_t pad = (4 - enc % 4) % 4;
        std::uint8_t sum = 0;
        for (std::size_t i = 8; i < wDataSize; ++i) {
            // Summed before substitution, so the check code covers the plain bytes: main 1, sub 1
            // and no body sum to 2, giving 254.
            sum = static_cast<std::uint8_t>(sum + buf[i]);
            buf[i] = m_p.SendByteMap()[static_cast<std::uint8_t>(buf[i] + m_sendRound)];
            m_sendRound = static_cast<std::uint8_t>(m_sendRound + 3);
        }
        buf[1] = static_cast<std::uint8_t>(256 - sum);
        Put16(buf, 2, static_cast<std::uint16_t>(wDataSize));
        std::uint32_t key = m_sendKey;
        if (insertKey && m_sendCount == 0) {
            key = firstKey;
            m_sendKey = key;
            m_recvKey = key;
        }
        for (std::size_t w = 0; w < (enc + pad) / 4; ++w) {
            const std::uint32_t c = Get32(buf, 8 + 4 * w) ^ key;
            Put32(buf, 8 + 4 * w, c);
            key = Derive(c);
        }
        std::size_t size = wDataSize;
        if (insertKey && m_sendCount == 0) {
            // Opens a gap for the key behind the enciphered command word. m_sendKey still holds
            // the starting key here; the chain's end replaces it only below.
            std::memmove(buf.data() + 16, buf.data() + 12, 8 + enc + pad - 12);
            Put32(buf, 12, m_sendKey);
            size += 4;
        }
        Put16(buf, 2, static_cast<std::uint16_t>(size));
        m_sendKey = key;
        ++m_sendCount;
        // The pad bytes are cut off here, although they shaped the key carried to the next packet.
        return {buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(size)};
    }

    /// Receive without a key in the packet: returns the deciphered packet (head and body).
    std::vector<std::uint8_t> Receive(std::vector<std::uint8_t> packet) {
        const std::size_t wDataSize = packet.size();
        packet.resize(8192, 0);
        const std::size_t snap = (4 - wDataSize % 4) % 4;
        const std::size_t words = (wDataSize + snap - 8) / 4;
        for (std::size_t w = 0; w < words; ++w) {
            // The sender's pad was zero, so enciphered it equals the key bytes at those places. It
            // must be rebuilt because the next key depends on the whole last word: 13 bytes give
            // snap 3, and bytes 13 to 15 take k[1] to k[3].
            if (snap > 0 && w == words - 1) {
                std::uint8_t k[4];
                std::memcpy(k, &m_recvKey, 4); // little-endian host
                for (std::size_t i = 0; i < snap; ++i) {
                    packet[wDataSize + i] = k[4 - snap + i];
                }
            }
            const std::uint32_t c = Get32(packet, 8 + 4 * w);
            Put32(packet, 8 + 4 * w, c ^ m_recvKey);
            // Derived from the cipher word, not the plain one, as in Send.
            m_recvKey = Derive(c);
        }
        for (std::size_t i = 8; i < wDataSize; ++i) {
            packet[i] = static_cast<std::uint8_t>(m_p.RecvByteMap()[packet[i]] - m_recvRound);
            m_recvRound = static_cast<std::uint8_t>(m_recvRound + 3);
        }
        packet.resize(wDataSize);
        return packet;
    }

private:
    std::uint32_t Derive(std::uint32_t c) const {
        const auto seedRand = [&](std::uint32_t seed) -> std::uint32_t {
            return ((seed * m_p.SeedMultiplier() + m_p.SeedAddend()) >> 16) & 0xFFFF;
        };
        return (seedRand(c % 65536) | (seedRand(c >> 16) << 16)) ^ m_p.PacketKey();
    }
    static void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = v >> 8;
    }
    static void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = (v >> (8 * i)) & 0xFF;
        }
    }
    static std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
        // The top byte is widened first because shifting a promoted int by 24 could reach the sign
        // bit.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
    }

    // Held by reference, so the profile must outlive this object.
    const CipherProfile& m_p;
    std::uint8_t m_sendRound = 0;
    std::uint8_t m_recvRound = 0;
    std::uint32_t m_sendKey;
    std::uint32_t m_recvKey;
    std::uint32_t m_sendCount = 0;
};

} // namespace hall::test
