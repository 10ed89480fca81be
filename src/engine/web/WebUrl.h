#pragma once
// Reading of the URLs a fetch accepts: http(s) goes to the network, "file://" and
// "jar:file://<archive>!/<entry>" are read from this machine.

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

enum class WebUrlKind { Http, File, ArchiveEntry, Invalid };

/// A URL sorted by where its bytes come from.
struct WebUrlTarget {
    WebUrlKind kind = WebUrlKind::Invalid;
    std::string url;            ///< the URL as given (http and https)
    std::filesystem::path path; ///< the file (file URLs) or the archive (jar URLs)
    std::string entry;          ///< entry inside the archive, "/"-separated, no leading "/"
    std::string error;          ///< why the URL is refused (kind Invalid)
};

/// Sorts `url`. File URLs take an absolute path: "file:///abs", "file:////abs" (a "/"-prefixed path
/// joined to "file:///") and "file://localhost/abs" all name "/abs"; percent escapes are decoded and a
/// query or fragment is dropped. "jar:file://<archive>!/<entry>" names an entry of the archive, which
/// may be a zip file or a folder standing in for one; the entry must be a plain relative name.
WebUrlTarget ParseWebUrl(std::string_view url);

/// `url` without its query and fragment, for error texts and log lines: a query may carry a password.
std::string UrlForLog(std::string_view url);

/// Decodes "%XX" escapes; false when an escape is malformed or decodes to NUL.
bool PercentDecode(std::string_view text, std::string& out);

} // namespace engine
