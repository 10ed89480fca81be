/*
 * Turns a content folder into a ContentSource in memory, throwing PackError at the first fault it
 * meets and collecting milder findings as warnings. ScanContent drives the work in a fixed order:
 * it lists scripts and scenes, builds the bundles from their folders, lets ReadBundlesToml attach
 * dependencies and sprites to them, checks sprite names against asset names, and lastly looks at
 * server/. The bundle list must be complete before the TOML is read, because FindBundle resolves
 * the names there. Listings are sorted, so the result does not depend on the order in which the
 * file system returns entries.
 */
#include "hallpack/Content.h"

#include "engine/SafePath.h"
#include "engine/Text.h"
#include "engine/assets/BundleFormat.h"
#include "hallpack/PackError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <iterator>
#include <set>
#include <toml++/toml.h>

namespace fs = std::filesystem;

namespace hall {

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap round for a
    // text shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Every regular file below `dir` as "/"-separated relative paths, sorted; hidden names skipped.
std::vector<std::string> FilesBelow(const fs::path& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    if (ec)
        throw PackError(dir.string() + ": cannot list the folder: " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec)
            throw PackError(dir.string() + ": cannot list the folder: " + ec.message());
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Skipping a hidden folder's own entry is not enough: without this call the iterator
            // would still descend and list the files inside it.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory())
            continue;
        if (!it->is_regular_file())
            throw PackError(it->path().string() + ": not a regular file");
        // Paths are made relative to dir with "/" on every platform, the form in which
        // IsListablePath judges them and the lists store them.
        std::string rel = it->path().lexically_relative(dir).generic_string();
        if (!IsListablePath(rel))
            throw PackError(it->path().string() +
                            ": the file name is refused (\"|\", \"\\\", or a line break)");
        files.push_back(std::move(rel));
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool IsBundleFolderName(std::string_view name) {
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

float Number(const toml::node& node, const std::string& where) {
    // value<double>() also converts TOML integers, so 64 and 64.0 are both accepted; a string or a
    // boolean gives no value and ends in the error.
    if (auto v = node.value<double>())
        return static_cast<float>(*v);
    throw PackError(where + " must be a number");
}

std::string Where(const fs::path& file, const toml::node& node) {
    return file.string() + ":" + std::to_string(node.source().begin.line);
}

// Needs content.bundles filled already, since tables are attached to existing bundles and a name
// without a folder is an error. Unknown fields are errors too, so a misspelt "dependancies" cannot
// pass unnoticed.
void ReadBundlesToml(const fs::path& file, ContentSource& content) {
    toml::table doc;
    try {
        doc = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw PackError(file.string() + ":" + std::to_string(e.source().begin.line) + ": " +
                        std::string(e.description()));
    }
    for (auto& [key, value] : doc) {
        const std::string name(key.str());
        // The const_cast is legal because content itself is not const here. The pointer stays
        // valid through the loop because nothing adds to or reorders content.bundles until the
        // file has been read.
        auto* bundle = const_cast<ContentBundle*>(content.FindBundle(name));
        if (!bundle)
            throw PackError(Where(file, value) + ": [" + name + "] names no folder of bundles/");
        auto* table = value.as_table();
        if (!table)
            throw PackError(Where(file, value) + ": '" + name + "' must be a table");
        for (auto& [field, fieldValue] : *table) {
            const std::string fieldName(field.str());
            if (fieldName == "dependencies") {
                auto* list = fieldValue.as_array();
                if (!list)
                    throw PackError(Where(file, fieldValue) +
                                    ": 'dependencies' must be a list of bundle names");
                for (auto& item : *list) {
                    auto text = item.value<std::string>();
                    // FindBundle ignores case and accepts the name with or without the extension.
                    // A list item that is not a string gives no text and is reported as "?".
                    const ContentBundle* dep = text ? content.FindBundle(*text) : nullptr;
                    if (!dep)
                        throw PackError(Where(file, item) + ": dependency '" + text.value_or("?") +
                                        "' names no folder of bundles/");
                    if (dep == bundle)
                        throw PackError(Where(file, item) + ": bundle '" + name +
                                        "' cannot depend on itself");
                    // The resolved file name is stored, not the author's spelling, so "Common" and
                    // "common.assetbundle" become the same entry and the duplicate is dropped at
                    // the end.
                    bundle->declaredDependencies.push_back(dep->fileName);
                }
            } else if (fieldName == "sprites") {
                auto* sprites = fieldValue.as_table();
                if (!sprites)
                    throw PackError(Where(file, fieldValue) + ": 'sprites' must be a table");
                for (auto& [spriteKey, spriteValue] : *sprites) {
                    const std::string where =
                        Where(file, spriteValue) + ": sprite '" + std::string(spriteKey.str()) + "'";
                    auto* s = spriteValue.as_table();
                    if (!s)
                        throw PackError(where + " must be a table");
                    ContentSprite sprite;
                    sprite.name = std::string(spriteKey.str());
                    for (auto& [k, v] : *s) {
                        const std::string f(k.str());
                        if (f == "texture") {
                            // A value that is not a string turns into an empty one here and is
                            // then reported as a missing texture after the loop.
                            sprite.texture = v.value<std::string>().value_or("");
                        } else if (f == "rect" && v.is_array() && v.as_array()->size() == 4) {
                            auto& a = *v.as_array();
                            sprite.layout.rect = {
                                Number(a[0], where + " rect"), Number(a[1], where + " rect"),
                                Number(a[2], where + " rect"), Number(a[3], where + " rect")};
                        } else if (f == "pivot" && v.is_array() && v.as_array()->size() == 2) {
                            auto& a = *v.as_array();
                            sprite.layout.pivotX = Number(a[0], where + " pivot");
                            sprite.layout.pivotY = Number(a[1], where + " pivot");
                        } else if (f == "pixelsPerUnit") {
                            sprite.layout.pixelsPerUnit = Number(v, where + " pixelsPerUnit");
                        } else {
                            // The array checks sit in the branch conditions, so a rect of three
                            // numbers lands here and is reported as malformed, just like an
                            // unknown field. Layout fields that are not given keep the defaults of
                            // the layout type.
                            throw PackError(where + ": unknown or malformed field '" + f + "'");
                        }
                    }
                    if (sprite.texture.empty())
                        throw PackError(where + ": 'texture' (a texture asset of the bundle) is missing");
                    bundle->sprites.push_back(std::move(sprite));
                }
            } else {
                throw PackError(Where(file, fieldValue) + ": unknown field '" + fieldName +
                                "' (known: dependencies, sprites)");
            }
        }
    }
    for (ContentBundle& bundle : content.bundles) {
        // unique removes only neighbouring duplicates, so the sort has to come first: b, a, b
        // becomes a, b, b and then a, b.
        std::sort(bundle.declaredDependencies.begin(), bundle.declaredDependencies.end());
        bundle.declaredDependencies.erase(
            std::unique(bundle.declaredDependencies.begin(), bundle.declaredDependencies.end()),
            bundle.declaredDependencies.end());
        std::sort(bundle.sprites.begin(), bundle.sprites.end(),
                  [](const ContentSprite& a, const ContentSprite& b) { return a.name < b.name; });
    }
}

// The fields of an address text as the host reads them: carriage returns are spaces, line feeds and
// "|" separate fields, fields are trimmed, empty ones skipped.
std::vector<std::string> AddressFields(std::string text) {
    // With the replacements done first, one search for "|" splits everything: "a|b\r\nc" becomes
    // "a|b |c" and gives a, b and c.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', '|');
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Using <= is harmless when the text ends in a separator: start equals the size, the field is
    // empty and gets skipped, and the next start lies past the end.
    while (start <= text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = text.substr(start, end - start);
        const auto first = field.find_first_not_of(" \t\v\f");
        if (first != std::string::npos)
            fields.push_back(field.substr(first, field.find_last_not_of(" \t\v\f") - first + 1));
        start = end + 1;
    }
    return fields;
}

// The host part of "host", "host:port", "host/path", "[v6]:port" or a bare IPv6 address.
std::string HostOf(const std::string& field) {
    std::string host = field.substr(0, field.find('/'));
    // Brackets are handled before colons, because an IPv6 address is full of colons: "[::1]:6602"
    // has its closing bracket at index 4, so three characters, "::1", are returned.
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        return host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const auto colon = host.find(':');
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
        host.resize(colon);
    return host;
}

// Decides from the text alone and makes no name lookup, so a host name other than "localhost"
// counts as outside even if it resolves to this machine.
bool IsLoopbackHost(const std::string& host) {
    if (engine::AsciiLower(host) == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Texts naming other machines send every host run against the tree there: right for a release, a
// surprise in development, hence a warning and not an error.
void WarnOfOutsideAddresses(const fs::path& server, std::vector<std::string>& warnings) {
    for (const char* name : {"Urlconfig_inserver.txt", "portconfig_inserver.txt"}) {
        std::ifstream in(server / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& field : AddressFields(text)) {
            // The field is reduced to its host for the test, while the warning quotes the whole
            // field. An empty host, as from ":6602", passes the digit test below and is skipped
            // like a bare port.
            const std::string host = HostOf(field);
            // A bare port number ("6602") names no machine.
            if (std::all_of(host.begin(), host.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (!IsLoopbackHost(host))
                warnings.push_back((server / name).string() + ": '" + field +
                                   "' is not a loopback address; hosts run against this tree go there "
                                   "(for development, 'hallserve --self' answers with its own address)");
        }
    }
}

} // namespace

bool IsListablePath(std::string_view path) {
    if (!engine::IsValidBundleName(path))
        return false;
    // These characters have a meaning in files.txt: "|" ends the path and a line break ends the
    // entry. VerifyTree applies this same function when it reads the list back.
    return path.find_first_of("|\r\n") == std::string_view::npos;
}

// A plain linear search that does not rely on sorting, so ScanContent can call it while the list
// is still growing. The result points into bundles and is invalid once that vector grows or is
// reordered.
const ContentBundle* ContentSource::FindBundle(std::string_view nameOrFile) const {
    // "Login" becomes "login" and then gains the extension, matching the lower-case form in which
    // fileName is stored.
    std::string wanted = engine::AsciiLower(nameOrFile);
    if (!EndsWith(wanted, engine::kBundleExtension))
        wanted += engine::kBundleExtension;
    for (const ContentBundle& bundle : bundles)
        if (bundle.fileName == wanted)
            return &bundle;
    return nullptr;
}

bool AssetTypeOfFile(const std::string& fileName, engine::AssetKind& kind, std::string& assetName) {
    const std::string lower = engine::AsciiLower(fileName);
    struct Rule {
        std::string_view suffix;
        engine::AssetKind kind;
    };
    // The first matching suffix wins, so ".prefab.json" must stand before ".json"; otherwise
    // "LoginPanel.prefab.json" would become a text asset named "LoginPanel.prefab".
    static const Rule kRules[] = {
        {".prefab.json", engine::AssetKind::Prefab}, {".prefab", engine::AssetKind::Prefab},
        {".png", engine::AssetKind::Texture2D},      {".jpg", engine::AssetKind::Texture2D},
        {".jpeg", engine::AssetKind::Texture2D},     {".wav", engine::AssetKind::AudioClip},
        {".ogg", engine::AssetKind::AudioClip},      {".txt", engine::AssetKind::TextAsset},
        {".bytes", engine::AssetKind::TextAsset},    {".json", engine::AssetKind::TextAsset},
        {".csv", engine::AssetKind::TextAsset},      {".xml", engine::AssetKind::TextAsset},
        {".yaml", engine::AssetKind::TextAsset},     {".yml", engine::AssetKind::TextAsset},
        {".md", engine::AssetKind::TextAsset},       {".html", engine::AssetKind::TextAsset},
    };
    for (const Rule& rule : kRules) {
        // The strict size test refuses a file whose whole name is the suffix, which would leave an
        // empty asset name.
        if (EndsWith(lower, rule.suffix) && lower.size() > rule.suffix.size()) {
            kind = rule.kind;
            // Matching uses the lower-case copy, but the name is cut from the original and so
            // keeps its case: "Icon.PNG" gives "Icon". On a false return neither output has been
            // touched.
            assetName = fileName.substr(0, fileName.size() - rule.suffix.size());
            return true;
        }
    }
    return false;
}

ContentSource ScanContent(const fs::path& root) {
    std::error_code ec;
    // The error_code form returns false for a missing or unreachable folder instead of throwing
    // filesystem_error, so the caller gets a PackError.
    if (!fs::is_directory(root, ec))
        throw PackError(root.string() + ": not a content folder");
    ContentSource content;
    content.root = root;

    if (fs::is_directory(root / "lua"))
        content.luaFiles = FilesBelow(root / "lua");
    else
        content.warnings.push_back(root.string() + ": no lua/ folder; the tree holds no scripts");
    if (fs::is_directory(root / "scenes"))
        content.sceneFiles = FilesBelow(root / "scenes");

    const fs::path bundlesDir = root / "bundles";
    if (fs::is_directory(bundlesDir)) {
        std::vector<fs::path> folders;
        for (const auto& item : fs::directory_iterator(bundlesDir)) {
            const std::string leaf = item.path().filename().string();
            if (leaf.empty() || leaf[0] == '.')
                continue;
            // A loose file is an error rather than being skipped, since its assets would belong to
            // no bundle.
            if (!item.is_directory())
                throw PackError(item.path().string() + ": bundles/ holds only folders, one per bundle");
            folders.push_back(item.path());
        }
        for (const fs::path& folder : folders) {
            const std::string name = folder.filename().string();
            if (!IsBundleFolderName(name))
                throw PackError(folder.string() +
                                ": a bundle folder name has only letters, digits, '_', '-' and '.'");
            ContentBundle bundle;
            bundle.folder = name;
            bundle.fileName = engine::AsciiLower(name) + std::string(engine::kBundleExtension);
            // Folders "Login" and "login" can coexist on a case-sensitive file system, but both
            // map to one bundle file. Only bundles already added are searched, so the second one
            // met is reported.
            if (content.FindBundle(bundle.fileName))
                throw PackError(folder.string() + ": another bundle folder has the same name ignoring case");
            std::set<std::string> names;
            for (const std::string& entry : FilesBelow(folder)) {
                ContentAsset asset;
                // Only the last path part names the asset; subfolders merely group files.
                const std::string leaf = fs::path(entry).filename().string();
                if (!AssetTypeOfFile(leaf, asset.kind, asset.name))
                    throw PackError(
                        (folder / entry).string() +
                        ": unknown asset file type (see the content layout in hallpack's README)");
                // Asset names are unique per bundle, ignoring case, folder and type: "ui/icon.png"
                // and "hud/Icon.txt" both claim "icon", so the second is refused.
                if (!names.insert(engine::AsciiLower(asset.name)).second)
                    throw PackError((folder / entry).string() +
                                    ": another file of the bundle has the asset name '" + asset.name + "'");
                asset.entry = entry;
                asset.file = folder / entry;
                bundle.assets.push_back(std::move(asset));
            }
            content.bundles.push_back(std::move(bundle));
        }
        std::sort(content.bundles.begin(), content.bundles.end(),
                  [](const ContentBundle& a, const ContentBundle& b) { return a.fileName < b.fileName; });
    }

    const fs::path toml = root / "bundles.toml";
    // bundles.toml is optional; without it bundles simply have no declared dependencies or
    // sprites.
    if (fs::exists(toml))
        ReadBundlesToml(toml, content);

    // Sprites share the name space of the bundle's file assets, so this waits until both are
    // known. Inserting each sprite name as it is checked also catches two sprites that differ only
    // in case.
    for (ContentBundle& bundle : content.bundles) {
        std::set<std::string> names;
        for (const ContentAsset& asset : bundle.assets)
            names.insert(engine::AsciiLower(asset.name));
        for (const ContentSprite& sprite : bundle.sprites)
            if (!names.insert(engine::AsciiLower(sprite.name)).second)
                throw PackError(toml.string() + ": sprite '" + sprite.name + "' of bundle '" + bundle.folder +
                                "' has the name of another asset");
    }

    const fs::path server = root / "server";
    if (fs::is_directory(server)) {
        // A missing server/ folder is only a warning, but one that exists must hold all the texts
        // in kServerTexts. That check comes before WarnOfOutsideAddresses opens two of them.
        content.hasServerFolder = true;
        for (const std::string& text : kServerTexts)
            if (!fs::is_regular_file(server / text))
                throw PackError((server / text).string() +
                                ": missing (server/ holds the three configuration texts)");
        WarnOfOutsideAddresses(server, content.warnings);
    } else {
        content.warnings.push_back(root.string() + ": no server/ folder; CommonQuorvex/ is not written");
    }
    return content;
}

} // namespace hall
