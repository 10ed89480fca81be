/*
 * Writes the text of a version list and checks a version tree against one. VerifyTree reads the
 * list once into memory, then makes three passes: over its lines, over the signature beside it,
 * and over the files on disk to find those not listed. Only an unreadable list throws; other
 * findings are collected in the VerifyResult, so one run reports many problems. The set of listed
 * paths links the first pass to the last.
 */
#include "hallpack/FilesList.h"

#include "engine/Md5.h"
#include "engine/SafePath.h"
#include "hallpack/Content.h"
#include "hallpack/PackError.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace hall {

namespace {

std::string Trim(std::string_view text) {
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

bool IsMd5Text(std::string_view text) {
    // Upper-case digits are refused because the digest is later compared as plain text.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

// The entries are taken by value, so sorting leaves the caller's list alone. Order is by character
// code: "B.lua" comes before "a.lua". Nothing is escaped, so paths must already satisfy
// IsListablePath.
std::string FormatFilesList(std::vector<FilesListEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const FilesListEntry& a, const FilesListEntry& b) { return a.path < b.path; });
    std::string text;
    for (const FilesListEntry& e : entries)
        text += e.path + "|" + e.md5 + "\n";
    return text;
}

VerifyResult VerifyTree(const fs::path& tree) {
    const fs::path listFile = tree / kFilesListName;
    std::ifstream in(listFile, std::ios::binary);
    if (!in)
        throw PackError(listFile.string() +
                        ": cannot be read (give the platform folder of a tree, e.g. OUT/hall/linux)");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    VerifyResult result;
    std::set<std::string> listed;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The list is read in binary mode, so a list with CRLF line ends still carries the
        // carriage return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            // The host takes an empty first line as "no update"; a blank line elsewhere is only noise.
            if (number == 1)
                result.problems.push_back(
                    {number, "", "the first line is empty (the host would update nothing)"});
            continue;
        }
        ++result.linesChecked;
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) {
            result.problems.push_back({number, line, "no \"|\" between path and digest"});
            continue;
        }
        const std::string path = line.substr(0, bar);
        std::string digest = line.substr(bar + 1);
        // Anything after a second "|" is ignored: in "a.lua|<digest>|120" only the middle field is
        // used. The digest is trimmed, the path is not.
        digest = Trim(digest.substr(0, digest.find('|')));
        // Must come before the path is joined to tree, because joining an absolute path would
        // replace tree and reach a file outside it.
        if (!IsListablePath(path)) {
            result.problems.push_back(
                {number, path, "path refused (absolute, \"..\", \"\\\" or empty part)"});
            continue;
        }
        // The path is recorded before its digest and file are checked, so a faulty entry is not
        // reported a second time as unlisted.
        if (!listed.insert(path).second) {
            result.problems.push_back({number, path, "listed twice"});
            continue;
        }
        if (!IsMd5Text(digest)) {
            result.problems.push_back(
                {number, path, "digest \"" + digest + "\" is not 32 lowercase hex digits"});
            continue;
        }
        const fs::path file = tree / path;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            result.problems.push_back({number, path, "missing"});
            continue;
        }
        std::string actual;
        try {
            // A failure to read one file becomes a problem of its line, and the remaining lines
            // are still checked.
            actual = engine::Md5FileHex(file);
        } catch (const std::exception& e) {
            result.problems.push_back({number, path, std::string("unreadable: ") + e.what()});
            continue;
        }
        if (actual != digest)
            result.problems.push_back(
                {number, path, "digest differs: listed " + digest + ", file " + actual});
    }

    // A signature beside the list must be whole and match it (which key may sign is the host's choice).
    const std::string signatureName = std::string(kFilesListName) + std::string(kReleaseSignatureSuffix);
    // No signature file is not a problem, but a broken or mismatching one makes Ok() false. It is
    // checked against the text exactly as read, carriage returns included, not against the parsed
    // lines.
    if (std::ifstream sigIn(tree / signatureName, std::ios::binary); sigIn) {
        std::stringstream sigText;
        sigText << sigIn.rdbuf();
        std::string why;
        if (auto signature = ParseReleaseSignature(sigText.str(), &why); !signature)
            result.problems.push_back({0, signatureName, "unreadable signature: " + why});
        else if (!VerifyReleaseSignature(*signature, text))
            result.problems.push_back({0, signatureName, "the signature does not match files.txt"});
        else
            result.signature = *signature;
    }

    std::error_code ec;
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        const std::string rel = it->path().lexically_relative(tree).generic_string();
        // The list and its signature are left out because the list does not name them. Other extra
        // files are reported without affecting Ok().
        if (rel != kFilesListName && rel != signatureName && !listed.count(rel))
            result.unlisted.push_back(rel);
    }
    std::sort(result.unlisted.begin(), result.unlisted.end());
    return result;
}

} // namespace hall
