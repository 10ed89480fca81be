#pragma once
// The version list "files.txt": one "path|md5" line per file of a version tree, sorted by path, paths
// relative to the platform folder with "/" separators. It lists every file but itself.

#include "core/ReleaseSignature.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hall {

struct FilesListEntry {
    std::string path;
    std::string md5;
};

inline constexpr const char* kFilesListName = "files.txt";

/// The text of files.txt for `entries` (sorted by path here; each line ends in a line feed).
std::string FormatFilesList(std::vector<FilesListEntry> entries);

/// What is wrong with one line of a files.txt, or with the file it names.
struct VerifyProblem {
    int line = 0; ///< 1-based; 0 when not tied to a line
    std::string path;
    std::string problem;
};

struct VerifyResult {
    std::size_t linesChecked = 0;
    std::vector<VerifyProblem> problems; ///< any problem fails the check
    std::vector<std::string> unlisted;   ///< files of the tree that files.txt does not list (reported only)
    std::optional<ReleaseSignature> signature; ///< files.txt.sig, when present and matching
    bool Ok() const { return problems.empty(); }
};

/// Checks every line of `tree`/files.txt against the files of `tree`, and files.txt.sig against
/// files.txt when there is one. Throws PackError when there is no readable files.txt.
VerifyResult VerifyTree(const std::filesystem::path& tree);

} // namespace hall
