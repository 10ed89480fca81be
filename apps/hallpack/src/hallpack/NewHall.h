#pragma once
// `hallpack new DIR`: writes the starting content folder of a hall (a template built into hallpack).

#include "engine/Embedded.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace hall {

/// Writes `files` below `dir`, creating it. Refuses (PackError) a `dir` that is not a directory or is a
/// directory holding anything, so nothing of an author's is ever overwritten. Returns the paths
/// written, relative to `dir`, in the template's order.
std::vector<std::string> WriteNewHall(const std::filesystem::path& dir,
                                      std::span<const embedded::File> files);

} // namespace hall
