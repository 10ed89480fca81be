/*
 * Turns a request path into a canonical path under the root: the text is vetted first, then the
 * links on disk are followed, and the result is compared with the root.
 */
#include "TreePath.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace hall {

std::optional<std::filesystem::path> ResolveTreePath(const std::filesystem::path& root,
                                                     std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
        relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        if (relative.substr(start, end - start) == "..")
            return std::nullopt;
        start = end + 1;
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(root / std::string(relative), ec);
    if (ec)
        return std::nullopt;
    // Compares whole path components, so with root /srv/tree the result /srv/tree2/a is refused
    // though its text begins the same.
    auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (rootEnd != root.end())
        return std::nullopt;
    return resolved;
}

} // namespace hall
