/*
 * XORs bundle bytes with a one-byte key, in place or on a copy.
 */
#include "engine/assets/BundleScramble.h"

#include "engine/assets/AssetKind.h"

namespace engine {

void UnscrambleBundleBytes(std::span<std::uint8_t> bytes, std::uint8_t key, std::string_view bundleName) {
    if (bytes.empty())
        throw AssetError(BundleContext(bundleName.empty() ? "?" : bundleName) + ": the file is empty");
    // Three bytes change at indexes 0 and 1; a single byte stays as it is. Adding to `i` avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        bytes[i] ^= key;
}

std::vector<std::uint8_t> UnscrambledCopy(std::span<const std::uint8_t> bytes, std::uint8_t key,
                                          std::string_view bundleName) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    UnscrambleBundleBytes(copy, key, bundleName);
    return copy;
}

} // namespace engine
