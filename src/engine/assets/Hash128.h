#pragma once
// A 128-bit hash as bundles and the bundle manifest carry it (an MD5 digest), written as 32 lowercase
// hexadecimal digits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// A 128-bit value; all zero means "no hash".
struct Hash128 {
    std::array<std::uint8_t, 16> bytes{};

    /// 32 lowercase hexadecimal digits, first byte first.
    std::string ToString() const;
    bool IsZero() const;

    /// Reads 1 to 32 hexadecimal digits (either case). A shorter text stands for its leading digits, the
    /// rest being zero ("abc" reads as "abc000..."), so short test hashes still parse. nullopt for
    /// anything else (empty, too long, a non-hex character).
    static std::optional<Hash128> Parse(std::string_view text);

    friend bool operator==(const Hash128&, const Hash128&) = default;
};

} // namespace engine
