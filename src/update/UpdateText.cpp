/*
 * Turns the hot update's texts into fields, entries and verdicts, keeping no state between calls.
 * Splitting at line feeds and bars is the common base: the configuration readers blank out
 * carriage returns, split, then trim, while version lists go through an entry parser that hands
 * out views into the caller's text. Malformed input comes back as an empty optional, a flag, or
 * false with a reason.
 */
#include "update/UpdateText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace hall::updatetext {

// The result points into the caller's buffer and must not outlive it; text of nothing but white
// space gives an empty view.
std::string_view TrimmedView(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, so a plain char has to pass
    // through unsigned char first.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text) {
    return std::string(TrimmedView(text));
}

// Yields one line more than there are line feeds: "a\nb\n" gives "a", "b" and "", and empty text
// gives one empty line.
std::vector<std::string> SplitRawLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = text.find('\n', pos);
        lines.emplace_back(
            text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos)
            return lines;
        pos = next + 1;
    }
}

std::vector<std::string> SplitListLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string& line : SplitRawLines(text)) {
        // The carriage return goes before the emptiness test, so a bare "\r\n" line is skipped
        // too; a line holding only spaces is kept.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// Empty fields keep their place: "a||b" gives three fields. SelectProduct depends on this, since
// it reads fields by position and tells line kinds apart by their count.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = line.find('|', pos);
        fields.emplace_back(
            line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos)
            return fields;
        pos = next + 1;
    }
}

std::vector<std::string> ConfigFields(std::string_view text) {
    std::string flat(text);
    for (char& c : flat)
        if (c == '\r')
            c = ' ';
    // Empty fields vanish, so positions in the result shift: "a| b\r\n\n|c" gives "a", "b", "c".
    std::vector<std::string> out;
    for (const std::string& line : SplitRawLines(flat))
        for (const std::string& field : SplitFields(line))
            if (std::string trimmed = Trim(field); !trimmed.empty())
                out.push_back(std::move(trimmed));
    return out;
}

std::optional<int> ParseInt(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so the plus is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must consume the whole text: "12x" stops early and fails, as does a lone "+", which
    // is empty by now.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

ProductSelection SelectProduct(std::string_view text, const std::string& framworkVersion) {
    std::string flat(text);
    for (char& c : flat)
        if (c == '\r')
            c = ' ';
    ProductSelection selection;
    for (const std::string& line : SplitRawLines(flat)) {
        std::vector<std::string> fields = SplitFields(line);
        for (std::string& field : fields)
            field = Trim(field);
        if (fields.size() < 3)
            continue;
        // Four or more fields bind the line to the version in field 3; a three-field line is a
        // default for every version.
        bool versionEntry = fields.size() >= 4;
        if (versionEntry && fields[3] != framworkVersion)
            continue;
        // Later lines overwrite earlier ones, so a default before the matching version line gives
        // way to it, while a default after that line is never reached.
        selection.applied = true;
        selection.updateDirectory = fields[1];
        std::optional<int> id = ParseInt(fields[2]);
        if (!id || *id == -1)
            selection.badProductId = true; // stays set: a later good line does not clear it
        else
            selection.productId = id;
        if (versionEntry)
            break;
    }
    return selection;
}

// 5 March 2024, 14:07:09 gives "20240705020709": the minute 07 stands after the year and again
// after the hour, and hour 14 becomes 02. Midnight and noon both give 12.
std::string VersionStamp(const std::tm& local) {
    int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_min,
                  local.tm_mday, hour12, local.tm_min, local.tm_sec);
    return text;
}

std::string VersionStampNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return VersionStamp(local);
}

std::optional<EntryFields> ParseEntryFields(std::string_view line) {
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(bar + 1);
    // Fields past the second are ignored: "a.lua|12|9" gives "a.lua" and "12". Both views live
    // only as long as the buffer behind `line`.
    return EntryFields{line.substr(0, bar), rest.substr(0, rest.find('|'))};
}

std::optional<VersionEntry> ParseEntry(std::string_view line) {
    std::optional<EntryFields> fields = ParseEntryFields(line);
    if (!fields)
        return std::nullopt;
    return VersionEntry{std::string(fields->path), std::string(fields->digest)};
}

bool IsWholeVersionList(std::string_view text, std::string* why) {
    auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (text.empty() || text.front() == '\n' || text.rfind("\r\n", 0) == 0)
        return true;
    if (text.back() != '\n')
        return fail("the list does not end with a line feed (cut short?)");
    std::size_t number = 0;
    // Leaving off the final line feed keeps the loop from seeing an extra empty line after it.
    std::string_view rest = text.substr(0, text.size() - 1);
    for (bool more = true; more;) {
        std::size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        std::string_view line = TrimmedView(rest.substr(0, end));
        rest.remove_prefix(more ? end + 1 : rest.size());
        // Counted before blank lines are skipped, so the number in the reason matches the line's
        // place in the text, starting at 1.
        ++number;
        if (line.empty())
            continue;
        std::optional<EntryFields> entry = ParseEntryFields(line);
        std::string_view digest = entry ? TrimmedView(entry->digest) : std::string_view();
        bool hex = digest.size() == 32 && std::all_of(digest.begin(), digest.end(),
                                                      [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!entry || TrimmedView(entry->path).empty() || !hex)
            return fail("line " + std::to_string(number) + " is not a path and a digest");
    }
    return true;
}

} // namespace hall::updatetext
