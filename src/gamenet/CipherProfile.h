#pragma once
// CipherProfile: the packet cipher's constants as data, shared read-only by every connection. Client
// and server load the same profile file; the receive table is always computed as the inverse of the
// send table.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hall {

/// A profile that cannot be used; the message names the file and the field, never a value.
class CipherProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The initial XOR key, packet key, key-step constants and substitution tables of the cipher.
class CipherProfile {
public:
    using ByteMap = std::array<std::uint8_t, 256>;

    /// Builds a profile from values; throws CipherProfileError when `sendByteMap` is not a permutation.
    static CipherProfile FromValues(std::uint32_t initialXorKey, std::uint32_t packetKey,
                                    std::uint32_t seedMultiplier, std::uint32_t seedAddend,
                                    const ByteMap& sendByteMap);

    /// Parses the JSON text of a profile; `sourceName` names it in error messages.
    static CipherProfile Parse(std::string_view jsonText, std::string_view sourceName);

    /// Reads and parses a profile file.
    static CipherProfile LoadFile(const std::filesystem::path& file);

    /// LoadFile into a shared instance, the form every Encrypt takes; an empty path is the built-in profile.
    static std::shared_ptr<const CipherProfile> LoadShared(const std::filesystem::path& file);

    /// The profile shipped with the project (data/cipher/default.json, built into the binaries).
    static std::shared_ptr<const CipherProfile> BuiltIn();

    std::uint32_t InitialXorKey() const noexcept { return m_initialXorKey; }
    std::uint32_t PacketKey() const noexcept { return m_packetKey; }
    std::uint32_t SeedMultiplier() const noexcept { return m_seedMultiplier; }
    std::uint32_t SeedAddend() const noexcept { return m_seedAddend; }
    const ByteMap& SendByteMap() const noexcept { return m_sendByteMap; }
    const ByteMap& RecvByteMap() const noexcept { return m_recvByteMap; }
    /// The send table three times over: entry (v + offset + k) for v, offset < 256 and k < 256 is
    /// SendByteMap[(v + offset + k) mod 256], so the substitution of a word needs no wrap-around.
    const std::uint8_t* SendLookup() const noexcept { return m_sendLookup.data(); }

    /// The key step: (seed × multiplier + addend) in 32 bits, shifted right by 16.
    std::uint16_t SeedRandMap(std::uint16_t wSeed) const noexcept {
        return static_cast<std::uint16_t>((wSeed * m_seedMultiplier + m_seedAddend) >> 16);
    }

    /// The next key after ciphertext word `c`.
    std::uint32_t DeriveKey(std::uint32_t c) const noexcept {
        const std::uint32_t low = ((c & 0xFFFFu) * m_seedMultiplier + m_seedAddend) >> 16;
        const std::uint32_t high = ((c >> 16) * m_seedMultiplier + m_seedAddend) & 0xFFFF0000u;
        return (high | low) ^ m_packetKey;
    }

private:
    CipherProfile() = default;

    std::uint32_t m_initialXorKey = 0;
    std::uint32_t m_packetKey = 0;
    std::uint32_t m_seedMultiplier = 0;
    std::uint32_t m_seedAddend = 0;
    ByteMap m_sendByteMap{};
    ByteMap m_recvByteMap{};
    std::array<std::uint8_t, 768> m_sendLookup{};

    void FillLookup();
};

} // namespace hall
