/*
 * Turns a TOML text into a HostSettings value and lists the effective settings for display. Two
 * tables keyed by section and key drive this: Schema maps each setting to a setter that checks and
 * stores a node, and Shown maps it to a function that prints the stored value. Loading reads the
 * file and hands its text to parsing, which starts from the defaults and lets the setters override
 * them. The first bad value, unknown name or syntax error ends the parse with a SettingsError.
 * Nothing ties the two tables together, so a new setting has to be entered in both.
 */
#include "core/HostSettings.h"

#include "core/ReleaseSignature.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <toml++/toml.h>

namespace hall {

namespace {

std::string Where(const std::string& source, const toml::source_region& region) {
    std::ostringstream out;
    out << source << ":" << region.begin.line << ":" << region.begin.column;
    return out.str();
}

// Being noreturn, it lets Text, Integer and Boolean end on a failure without a return statement.
[[noreturn]] void Fail(const std::string& source, const toml::node& node, const std::string& message) {
    throw SettingsError(Where(source, node.source()) + ": " + message);
}

std::string Text(const std::string& source, const std::string& key, const toml::node& node) {
    if (auto v = node.value<std::string>())
        return *v;
    Fail(source, node, "'" + key + "' must be a text");
}

std::int64_t Integer(const std::string& source, const std::string& key, const toml::node& node,
                     std::int64_t min, std::int64_t max) {
    // The library turns a floating-point value into an integer by casting it before it checks the
    // result, which is undefined beyond the 64-bit range (6e82): such values are out of range here.
    if (const auto* f = node.as_floating_point()) {
        const double d = f->get();
        // A double of 2^63 (9223372036854775808) no longer fits std::int64_t, while -2^63 still
        // does, hence >= on one side and < on the other. The isfinite test leaves infinity and NaN
        // to the conversion below.
        if (std::isfinite(d) && (d >= 0x1p63 || d < -0x1p63))
            Fail(source, node,
                 "'" + key + "' must be between " + std::to_string(min) + " and " + std::to_string(max));
    }
    // The conversion gives nothing for a text or for a fraction such as 2.5, which is reported as
    // not whole. The range test follows separately, so fps = 2000 names the limits 0 and 1000
    // instead.
    auto v = node.value<std::int64_t>();
    if (!v)
        Fail(source, node, "'" + key + "' must be a whole number");
    if (*v < min || *v > max)
        Fail(source, node,
             "'" + key + "' must be between " + std::to_string(min) + " and " + std::to_string(max));
    return *v;
}

bool Boolean(const std::string& source, const std::string& key, const toml::node& node) {
    if (auto v = node.value<bool>())
        return *v;
    Fail(source, node, "'" + key + "' must be true or false");
}

using Setter = std::function<void(HostSettings&, const toml::node&)>;

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // The longest result is six characters plus the terminating zero, so eight bytes are
            // enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

/// Secrets are never shown: the [secrets] section and anything named like a key or secret (public
/// keys are public).
bool IsSecret(const std::string& section, const std::string& key) {
    // Must come before the substring tests, because "public_key" contains "key" and would be
    // hidden by them.
    if (key == "public_key")
        return false;
    // The match is on substrings, so key_file in [sign] and bundle_key in [keys] are hidden too,
    // while cipher_profile is shown. A new setting holding confidential data needs such a name or
    // a place in [secrets].
    return section == "secrets" || key.find("key") != std::string::npos ||
           key.find("secret") != std::string::npos || key.find("password") != std::string::npos ||
           key.find("token") != std::string::npos;
}

/// How the effective value of each setting reads, in the file's own syntax.
using Shower = std::function<std::string(const HostSettings&)>;

// The helpers capture a pointer to a member, not a value, so the table can be built without a
// settings object and each entry reads the one passed to it later.
std::map<std::string, std::map<std::string, Shower>> Shown() {
    auto text = [](std::string HostSettings::*field) -> Shower {
        return [field](const HostSettings& s) { return Quoted(s.*field); };
    };
    auto path = [](std::filesystem::path HostSettings::*field) -> Shower {
        return [field](const HostSettings& s) { return Quoted((s.*field).string()); };
    };
    auto flag = [](bool HostSettings::*field) -> Shower {
        return [field](const HostSettings& s) { return std::string(s.*field ? "true" : "false"); };
    };
    auto number = [](int HostSettings::*field) -> Shower {
        return [field](const HostSettings& s) { return std::to_string(s.*field); };
    };
    return {
        {"app",
         {{"name", text(&HostSettings::appName)},
          {"bundle_id", text(&HostSettings::appBundleId)},
          {"framework_version", text(&HostSettings::frameworkVersion)},
          {"platform", text(&HostSettings::platform)}}},
        {"servers",
         {{"resource",
           [](const HostSettings& s) {
               std::string list = "[";
               // The list already holds the opening bracket, so a size above 1 means an earlier
               // item was written and a comma is due. No items give [].
               for (const std::string& url : s.resourceServers)
                   list += (list.size() > 1 ? ", " : "") + Quoted(url);
               return list + "]";
           }},
          {"check_web_url", text(&HostSettings::checkWebUrl)}}},
        {"secrets",
         {{"res_path_encipherment", text(&HostSettings::resPathEncipherment)},
          {"social_key", text(&HostSettings::socialKey)},
          {"wechat_app_id", text(&HostSettings::weChatAppId)},
          {"wechat_app_secret", text(&HostSettings::weChatAppSecret)},
          {"des_key", text(&HostSettings::desKey)},
          {"des_iv", text(&HostSettings::desIv)}}},
        {"keys",
         {{"bundle_key", [](const HostSettings& s) { return std::to_string(s.bundleKey); }},
          {"cipher_profile", path(&HostSettings::cipherProfile)}}},
        {"engine",
         {{"content", path(&HostSettings::contentDir)},
          {"data_root", path(&HostSettings::dataRoot)},
          {"fps", number(&HostSettings::targetFrameRate)}}},
        {"log",
         {{"format", text(&HostSettings::logFormat)},
          {"level", text(&HostSettings::logLevel)},
          {"show", flag(&HostSettings::isShowLog)},
          {"save", flag(&HostSettings::isSaveLog)}}},
        {"update",
         {{"parallel", number(&HostSettings::updateParallel)},
          {"public_key",
           [](const HostSettings& s) {
               std::string list = "[";
               for (const std::string& key : s.updatePublicKeys)
                   list += (list.size() > 1 ? ", " : "") + Quoted(key);
               return list + "]";
           }}}},
        {"sign", {{"key_file", path(&HostSettings::signKeyFile)}}},
        {"net",
         {{"http_timeout_seconds", number(&HostSettings::httpTimeoutSeconds)},
          {"socket_timeout_ms", number(&HostSettings::socketTimeoutMs)}}},
    };
}

std::map<std::string, std::map<std::string, Setter>> Schema(const std::string& src,
                                                            const std::filesystem::path& baseDir) {
    // The setters hold src by reference, so the string passed to Schema must outlive the returned
    // table. The field pointer and the key are copied, as they are gone once this helper returns.
    auto text = [&src](std::string HostSettings::*field, std::string key) -> Setter {
        return [field, key, &src](HostSettings& s, const toml::node& n) { s.*field = Text(src, key, n); };
    };
    auto path = [&src, baseDir](std::filesystem::path HostSettings::*field, std::string key) -> Setter {
        return [field, key, &src, baseDir](HostSettings& s, const toml::node& n) {
            // With the base folder /etc/hall, the value content becomes /etc/hall/content, while
            // /srv/content stays as it is. Without a base folder a relative path is kept and later
            // resolves against the working directory.
            std::filesystem::path p = Text(src, key, n);
            // Empty keeps its meaning (the built-in default), never "the settings file's folder".
            s.*field = p.empty() || p.is_absolute() || baseDir.empty() ? p : baseDir / p;
        };
    };
    auto flag = [&src](bool HostSettings::*field, std::string key) -> Setter {
        return [field, key, &src](HostSettings& s, const toml::node& n) { s.*field = Boolean(src, key, n); };
    };
    auto number = [&src](int HostSettings::*field, std::string key, int min, int max) -> Setter {
        return [=, &src](HostSettings& s, const toml::node& n) {
            // Integer has already enforced min and max, which are ints themselves, so the
            // narrowing cast loses nothing.
            s.*field = static_cast<int>(Integer(src, key, n, min, max));
        };
    };
    return {
        {"app",
         {{"name", text(&HostSettings::appName, "name")},
          {"bundle_id", text(&HostSettings::appBundleId, "bundle_id")},
          {"framework_version", text(&HostSettings::frameworkVersion, "framework_version")},
          {"platform",
           [&src](HostSettings& s, const toml::node& n) {
               std::string p = Text(src, "platform", n);
               // The comparison is exact, so "Linux" with a capital is refused.
               if (p != "linux" && p != "android" && p != "iphone" && p != "windows")
                   Fail(src, n, "'platform' must be one of linux, android, iphone, windows");
               s.platform = p;
           }}}},
        {"servers",
         {{"resource",
           [&src](HostSettings& s, const toml::node& n) {
               const toml::array* list = n.as_array();
               if (!list || list->empty())
                   Fail(src, n, "'resource' must be a non-empty list of URLs");
               // The file's list replaces the default address instead of adding to it. An empty
               // list was refused above, so at least one server remains.
               s.resourceServers.clear();
               for (const toml::node& item : *list)
                   s.resourceServers.push_back(Text(src, "resource", item));
           }},
          {"check_web_url", text(&HostSettings::checkWebUrl, "check_web_url")}}},
        {"secrets",
         {{"res_path_encipherment", text(&HostSettings::resPathEncipherment, "res_path_encipherment")},
          {"social_key", text(&HostSettings::socialKey, "social_key")},
          {"wechat_app_id", text(&HostSettings::weChatAppId, "wechat_app_id")},
          {"wechat_app_secret", text(&HostSettings::weChatAppSecret, "wechat_app_secret")},
          {"des_key",
           [&src](HostSettings& s, const toml::node& n) {
               s.desKey = Text(src, "des_key", n);
               // size() counts bytes, not characters: in UTF-8, seven letters of which one is é
               // make 8 bytes and pass. The value is stored before the check, but a failure throws
               // and the half-filled settings are discarded.
               if (s.desKey.size() != 8)
                   Fail(src, n, "'des_key' must be 8 bytes");
           }},
          {"des_iv",
           [&src](HostSettings& s, const toml::node& n) {
               s.desIv = Text(src, "des_iv", n);
               if (s.desIv.size() != 8)
                   Fail(src, n, "'des_iv' must be 8 bytes");
           }}}},
        {"keys",
         {{"bundle_key",
           [&src](HostSettings& s, const toml::node& n) {
               // The range 0 to 255 is checked before the cast; otherwise 300 would wrap to 44
               // unnoticed.
               s.bundleKey = static_cast<std::uint8_t>(Integer(src, "bundle_key", n, 0, 255));
           }},
          {"cipher_profile", path(&HostSettings::cipherProfile, "cipher_profile")}}},
        {"engine",
         {{"content", path(&HostSettings::contentDir, "content")},
          {"data_root", path(&HostSettings::dataRoot, "data_root")},
          {"fps", number(&HostSettings::targetFrameRate, "fps", 0, 1000)}}},
        {"update",
         {{"parallel", number(&HostSettings::updateParallel, "parallel", 1, 16)},
          {"public_key",
           [&src](HostSettings& s, const toml::node& n) {
               // One key as a text, or several (while keys are rotated) as a list; [] is none.
               std::vector<const toml::node*> items;
               // Both forms are reduced to one list of node pointers, so a single check serves
               // them. The pointers refer into the parsed document, which outlives this call.
               if (const toml::array* list = n.as_array()) {
                   for (const toml::node& item : *list)
                       items.push_back(&item);
               } else {
                   items.push_back(&n);
               }
               // Clearing first makes the file's keys replace earlier ones, and it is what turns
               // [] into no keys.
               s.updatePublicKeys.clear();
               for (const toml::node* item : items) {
                   // Errors are reported against the item rather than the whole list, so the
                   // position points at the bad key. The parsed form is used just as a test; the
                   // text itself is stored, in file order.
                   std::string key = Text(src, "public_key", *item);
                   if (!ParseReleasePublicKey(key))
                       Fail(src, *item, "'public_key' must be \"ed25519:\" and 64 hexadecimal digits");
                   s.updatePublicKeys.push_back(key);
               }
           }}}},
        {"sign", {{"key_file", path(&HostSettings::signKeyFile, "key_file")}}},
        {"log",
         {{"format",
           [&src](HostSettings& s, const toml::node& n) {
               std::string f = Text(src, "format", n);
               // Checked in a local first, so logFormat holds one of the two accepted words.
               if (f != "text" && f != "json")
                   Fail(src, n, "'format' must be text or json");
               s.logFormat = f;
           }},
          {"level",
           [&src](HostSettings& s, const toml::node& n) {
               std::string level = Text(src, "level", n);
               if (level != "error" && level != "warning" && level != "info")
                   Fail(src, n, "'level' must be error, warning or info");
               s.logLevel = level;
           }},
          {"show", flag(&HostSettings::isShowLog, "show")},
          {"save", flag(&HostSettings::isSaveLog, "save")}}},
        {"net",
         {{"http_timeout_seconds",
           number(&HostSettings::httpTimeoutSeconds, "http_timeout_seconds", 1, 3600)},
          {"socket_timeout_ms", number(&HostSettings::socketTimeoutMs, "socket_timeout_ms", 1, 600000)}}},
    };
}

} // namespace

// Both levels are std::map, so lines come out sorted by section and then by key, whatever the
// order in Shown.
std::vector<SettingLine> DescribeHostSettings(const HostSettings& settings) {
    std::vector<SettingLine> lines;
    for (const auto& [section, keys] : Shown())
        for (const auto& [key, show] : keys) {
            SettingLine line{section + "." + key, show(settings), IsSecret(section, key)};
            // An empty text or path prints as two quotes, which is how emptiness is recognised
            // after formatting. The bundle key prints as a number and therefore reads "(set)" in
            // every case. The real value is overwritten before the line is stored.
            if (line.secret)
                line.value = line.value == "\"\"" ? "(empty)" : "(set)";
            lines.push_back(std::move(line));
        }
    return lines;
}

std::vector<std::string> HostSettingKeys() {
    std::vector<std::string> keys;
    // A named string is needed because the setters refer to it. No setter runs here, so its
    // content and the empty base folder have no effect.
    const std::string source;
    for (const auto& [section, setters] : Schema(source, {}))
        for (const auto& entry : setters)
            keys.push_back(section + "." + entry.first);
    return keys;
}

HostSettings DefaultHostSettings() {
    return HostSettings{};
}

HostSettings ParseHostSettings(std::string_view text, const std::string& source,
                               const std::filesystem::path& baseDir, std::vector<std::string>* keysSet) {
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        // Syntax errors from the parser are rethrown as SettingsError with the same position
        // prefix as value errors, so callers need to catch just one type.
        throw SettingsError(Where(source, e.source()) + ": " + std::string(e.description()));
    }
    // Settings the file does not mention keep their defaults, and an empty text returns the
    // defaults unchanged.
    HostSettings settings = DefaultHostSettings();
    auto schema = Schema(source, baseDir);
    for (auto&& [sectionKey, sectionNode] : root) {
        std::string section(sectionKey.str());
        auto known = schema.find(section);
        if (known == schema.end())
            Fail(source, sectionNode, "unknown section [" + section + "]");
        // A plain value can carry a section's name: app = 5 at the top level passes the lookup
        // above and is refused here.
        const toml::table* table = sectionNode.as_table();
        if (!table)
            Fail(source, sectionNode, "[" + section + "] must be a table");
        for (auto&& [key, node] : *table) {
            auto setter = known->second.find(std::string(key.str()));
            if (setter == known->second.end())
                Fail(source, node, "unknown setting '" + std::string(key.str()) + "' in [" + section + "]");
            setter->second(settings, node);
            // The key is recorded after its setter has succeeded. Names are appended without
            // clearing the vector, and when a later value throws, those already recorded stay in
            // it.
            if (keysSet)
                keysSet->push_back(section + "." + setter->first);
        }
    }
    return settings;
}

HostSettings LoadHostSettings(const std::filesystem::path& file, std::vector<std::string>* keysSet) {
    // Binary mode hands the parser the bytes as they are, without line-end translation on Windows.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SettingsError(file.string() + ": cannot open the settings file");
    std::ostringstream content;
    // An empty file inserts nothing and sets the fail state of content, not of in. That state is
    // not tested, so such a file yields the defaults.
    content << in.rdbuf();
    if (in.bad())
        throw SettingsError(file.string() + ": cannot read the settings file");
    // The file's own folder becomes the base for relative paths. For a bare name such as host.toml
    // the parent path is empty, so those paths stay relative.
    return ParseHostSettings(content.str(), file.string(), file.parent_path(), keysSet);
}

} // namespace hall
