/*
 * Sorts a fetch URL into network, local file or archive entry and turns the local kinds into
 * decoded paths. ParseWebUrl picks the branch by scheme prefix; the file and jar branches share
 * ParseFilePart, which cuts the query, decodes and normalises. Refusals leave as a target of kind
 * Invalid whose text passes through UrlForLog, so no query reaches an error message.
 */
#include "engine/web/WebUrl.h"

#include "engine/HexDigit.h"
#include "engine/SafePath.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The kind is not set here: a fresh WebUrlTarget already starts as Invalid.
WebUrlTarget Invalid(std::string error) {
    WebUrlTarget target;
    target.error = std::move(error);
    return target;
}

// The part after "file://": an absolute path, possibly behind "localhost" or extra slashes.
bool ParseFilePart(std::string_view rest, std::filesystem::path& path, std::string& error) {
    if (StartsWithNoCase(rest, "localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') {
        error = "file URL needs an absolute path";
        return false;
    }
    // The cut comes before decoding, so an escaped "%3F" stays in the file name as "?" while a
    // bare "?" ends the path.
    auto cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos)
        rest = rest.substr(0, cut);
    std::string decoded;
    if (!PercentDecode(rest, decoded)) {
        error = "file URL has a bad percent escape";
        return false;
    }
    // "file:///" + "/abs" gives "//abs": the same file as "/abs".
    auto first = decoded.find_first_not_of('/');
    decoded = first == std::string::npos ? std::string("/") : "/" + decoded.substr(first);
    path = std::filesystem::path(decoded).lexically_normal();
    return true;
}

} // namespace

std::string UrlForLog(std::string_view url) {
    auto cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4" is
        // refused.
        if (i + 2 >= text.size())
            return false;
        int high = engine::HexDigitValue(text[i + 1]);
        int low = engine::HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

WebUrlTarget ParseWebUrl(std::string_view url) {
    if (url.find('\0') != std::string_view::npos)
        return Invalid("URL holds a NUL byte");
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
        WebUrlTarget target;
        target.kind = WebUrlKind::Http;
        target.url = std::string(url);
        return target;
    }
    if (StartsWithNoCase(url, "file://")) {
        WebUrlTarget target;
        if (!ParseFilePart(url.substr(7), target.path, target.error))
            return Invalid(target.error + ": " + UrlForLog(url));
        target.kind = WebUrlKind::File;
        return target;
    }
    if (StartsWithNoCase(url, "jar:file://")) {
        std::string_view rest = url.substr(11);
        // The first "!/" splits the URL: "/a/b.zip!/x/y.txt" gives the archive "/a/b.zip" and the
        // entry "x/y.txt".
        auto bang = rest.find("!/");
        if (bang == std::string_view::npos)
            return Invalid("jar URL lacks \"!/\": " + UrlForLog(url));
        WebUrlTarget target;
        if (!ParseFilePart(rest.substr(0, bang), target.path, target.error))
            return Invalid(target.error + ": " + UrlForLog(url));
        std::string_view entry = rest.substr(bang + 2);
        auto cut = entry.find_first_of("?#");
        if (cut != std::string_view::npos)
            entry = entry.substr(0, cut);
        // The name is checked after decoding, so "%2e%2e/x" is judged as "../x" and not by its
        // escaped spelling.
        if (!PercentDecode(entry, target.entry) || !IsSafeRelativeName(target.entry))
            return Invalid("jar URL entry is not a plain relative name: " + UrlForLog(url));
        target.kind = WebUrlKind::ArchiveEntry;
        return target;
    }
    return Invalid("unsupported URL scheme: " + UrlForLog(url));
}

} // namespace engine
