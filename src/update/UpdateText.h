#pragma once
// The text formats of the hot update: the three server configuration files, the version list and its
// lines, and the odd time stamp of the version-list request.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall::updatetext {

/// Trims spaces, tabs, carriage returns, line feeds and other ASCII white space at both ends.
std::string Trim(std::string_view text);
/// Trim without a copy: the trimmed part of `text`.
std::string_view TrimmedView(std::string_view text);

/// Splits a list at line feeds; a carriage return before a line feed is dropped; empty lines are skipped.
std::vector<std::string> SplitListLines(std::string_view text);

/// Splits at line feeds, keeping each line as it is (a line may still end in its carriage return).
std::vector<std::string> SplitRawLines(std::string_view text);

/// Splits one line at "|" (fields untrimmed).
std::vector<std::string> SplitFields(std::string_view line);

/// Formats 1 and 2: carriage returns become spaces, lines and "|" separate fields, every non-empty
/// trimmed field in file order.
std::vector<std::string> ConfigFields(std::string_view text);

/// The entry the product configuration applies for `framworkVersion`.
struct ProductSelection {
    bool applied = false;         ///< some line applied
    bool badProductId = false;    ///< an applied line had a non-integer or -1 product number
    std::string updateDirectory;  ///< field 1 of the last applied line
    std::optional<int> productId; ///< field 2 of the last applied line with a good number
};
/// Format 3: default lines (3 fields) apply as met, the first matching version line (4+ fields) applies
/// and ends the reading.
ProductSelection SelectProduct(std::string_view text, const std::string& framworkVersion);

/// A decimal integer with optional sign and nothing else; nullopt otherwise or on overflow.
std::optional<int> ParseInt(std::string_view text);

/// The version-list stamp: year, minute, day, 12-hour hour, minute, second ("yyyymmddhhmmss" read
/// with "mm" as minutes).
std::string VersionStamp(const std::tm& local);
std::string VersionStampNow();

/// One version-list entry: path and digest (trimmed), or nullopt for a line with fewer than two fields.
struct VersionEntry {
    std::string path;   ///< field 0 as written
    std::string digest; ///< field 1 untrimmed (the "?v=" value)
};
std::optional<VersionEntry> ParseEntry(std::string_view line);
/// ParseEntry without copies: the two fields as parts of `line`, for lists walked line by line.
struct EntryFields {
    std::string_view path;
    std::string_view digest;
};
std::optional<EntryFields> ParseEntryFields(std::string_view line);

/// Whether a received version list is whole: it ends with a line feed and every non-empty line has a
/// path and a 32-digit hexadecimal digest. An empty list, or one whose first line is empty, is whole
/// (it means "no update"). On false, `why` names the first fault.
bool IsWholeVersionList(std::string_view text, std::string* why = nullptr);

} // namespace hall::updatetext
