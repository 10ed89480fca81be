#pragma once
// The one-byte scrambling of bundle files on disk: every byte but the last is XOR-ed with the bundle
// key. The operation is its own inverse, so packing and loading use the same function.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

/// XORs every byte but the last of `bytes` with `key`, in place. An empty file is no bundle at all:
/// throws AssetError naming `bundleName` (there is no "last byte" to leave alone).
void UnscrambleBundleBytes(std::span<std::uint8_t> bytes, std::uint8_t key, std::string_view bundleName = {});

/// Same operation, for the packing side.
inline void ScrambleBundleBytes(std::span<std::uint8_t> bytes, std::uint8_t key,
                                std::string_view bundleName = {}) {
    UnscrambleBundleBytes(bytes, key, bundleName);
}

/// Copying form.
std::vector<std::uint8_t> UnscrambledCopy(std::span<const std::uint8_t> bytes, std::uint8_t key,
                                          std::string_view bundleName = {});

} // namespace engine
