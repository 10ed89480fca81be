// Input: the bytes of a version list as a server may send them.

#include "FuzzTargets.h"
#include "update/UpdateText.h"

namespace hall::fuzz {

int VersionList(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(data, size);
    for (const std::string& line : updatetext::SplitListLines(text)) {
        Require(!line.empty(), "empty lines are skipped");
        Require(line.find('\n') == std::string::npos, "a line holds no line feed");
        // An entry is split at its separator, so neither half may still hold one; the else branch
        // checks the converse, that a refused line had none.
        if (const auto entry = updatetext::ParseEntry(line)) {
            Require(entry->path.find('|') == std::string::npos, "a path holds no field separator");
            Require(entry->digest.find('|') == std::string::npos, "a digest holds no field separator");
        } else {
            Require(line.find('|') == std::string::npos, "a line with a separator has two fields");
        }
    }
    std::size_t rawBytes = 0;
    for (const std::string& line : updatetext::SplitRawLines(text)) {
        // The added one stands for the line feed. The last line may have had none, so "a\nb" split
        // in two sums to 4 against a size of 3, hence the comparison with >=.
        rawBytes += line.size() + 1;
    }
    Require(rawBytes >= text.size(), "raw lines cover the whole text");
    return 0;
}

} // namespace hall::fuzz
