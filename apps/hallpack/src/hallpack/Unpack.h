#pragma once
// `hallpack unpack`: unscramble one bundle file and extract its entries for inspection.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hall {

struct UnpackResult {
    std::vector<std::string> entries; ///< extracted, in archive order
    /// Empty when the bundle also loads as a bundle; otherwise why not (the entries are still extracted).
    std::string bundleProblem;
};

/// Extracts every entry of `bundleFile` below `dir`. Throws PackError when the file is unreadable or
/// empty, is no zip archive after unscrambling (a wrong key, most often), or an entry name would leave
/// `dir`.
UnpackResult UnpackBundle(const std::filesystem::path& bundleFile, const std::filesystem::path& dir,
                          std::uint8_t key);

} // namespace hall
