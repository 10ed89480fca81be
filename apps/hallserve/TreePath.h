#pragma once
// Maps a request path onto the served tree, refusing anything that would leave it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace hall {

/// `root` / `relative` when `relative` is a plain relative name (no "..", no backslash, no NUL, not
/// absolute) and the file it names, with links followed, lies inside `root` (which must be canonical).
std::optional<std::filesystem::path> ResolveTreePath(const std::filesystem::path& root,
                                                     std::string_view relative);

} // namespace hall
