/*
 * Turns a scanned content source into one platform's version tree: packed and scrambled bundles, a
 * manifest bundle, lua files, a digest list and, given a key, a signature over that list.
 * BuildTree settles the update directory, checks that the targets may be replaced, chooses the
 * release, packs the bundles in memory, builds the manifest from their digests, and then writes.
 * The version tree and the app folder are staged beside their targets and renamed into place. The
 * BuildReport is more than output: later steps read the release, update directory, tree path and
 * file list that earlier ones stored in it.
 */
#include "hallpack/Build.h"

#include "engine/Md5.h"
#include "engine/SafePath.h"
#include "engine/Text.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/BundleWriter.h"
#include "hallpack/Content.h"
#include "hallpack/FilesList.h"
#include "hallpack/PackError.h"
#include "hallpack/References.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace hall {

namespace {

Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw PackError(file.string() + ": cannot be read");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets a failure state on the buffer, not on the input stream, so testing the
    // input for bad() lets it through as an empty vector.
    if (in.bad())
        throw PackError(file.string() + ": cannot be read");
    const std::string text = buffer.str();
    return Bytes(text.begin(), text.end());
}

void WriteFile(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffered bytes, so a late write error shows in the stream state. A
    // failed open ends at the same check, because the write then does nothing.
    out.close();
    if (!out)
        throw PackError(file.string() + ": cannot be written");
}

std::string Md5Of(const Bytes& bytes) {
    return engine::Md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A folder an earlier build may replace: absent, empty, or holding the marker file.
void CheckReplaceable(const fs::path& dir, const fs::path& marker, const std::string& what) {
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return;
    if (!fs::is_directory(dir, ec))
        throw PackError(dir.string() + ": exists and is not a folder");
    // The marker is a file that each finished build leaves behind, such as files.txt in the
    // version tree. Without it, a non-empty folder is taken to be someone else's data and the
    // build stops.
    if (fs::is_empty(dir, ec) || fs::exists(marker, ec))
        return;
    throw PackError(dir.string() + ": exists and is not " + what + " (no " + marker.filename().string() +
                    "); remove it or choose another output");
}

// Moves the staged folder into place; the old one goes only once the new one is complete.
void SwapInto(const fs::path& staged, const fs::path& target) {
    // The old folder is parked under a sibling name, since a rename cannot replace a non-empty
    // folder. A leftover parked copy has to go first for the same reason.
    const fs::path old = target.string() + ".old-hallpack";
    fs::remove_all(old);
    if (fs::exists(target))
        fs::rename(target, old);
    fs::rename(staged, target);
    fs::remove_all(old);
}

void CopyTree(const fs::path& from, const fs::path& to, const std::vector<std::string>& files) {
    for (const std::string& rel : files) {
        fs::create_directories((to / rel).parent_path());
        fs::copy_file(from / rel, to / rel, fs::copy_options::overwrite_existing);
    }
}

// The source pointer refers into ContentSource::bundles, so the content must outlive the packed
// bundles and its bundle list must not change meanwhile.
struct PackedBundle {
    const ContentBundle* source;
    Bytes file; // scrambled
    std::set<std::string> dependencies;
    std::vector<std::string> assets;
};

// Writes one bundle and loads it back with the engine, so a bundle that packs is a bundle that loads.
PackedBundle PackBundle(const ContentBundle& bundle, const ContentSource& content, std::uint8_t key) {
    PackedBundle packed{&bundle, {}, {}, {}};
    // Dependencies are the declared ones plus those found in prefab templates. The set merges
    // duplicates and gives the manifest a stable, sorted order.
    packed.dependencies.insert(bundle.declaredDependencies.begin(), bundle.declaredDependencies.end());
    engine::BundleWriter writer(bundle.fileName);
    std::map<std::string, const ContentAsset*> byName;
    for (const ContentAsset& asset : bundle.assets) {
        Bytes bytes = ReadFile(asset.file);
        if (asset.kind == engine::AssetKind::Prefab) {
            // Parsing with exceptions turned off yields a discarded value on bad JSON, which lets
            // the error name the asset file. It has to happen before the bytes are moved into the
            // writer.
            nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (doc.is_discarded() || !doc.is_object())
                throw PackError(asset.file.string() + ": the template is not a JSON object");
            auto refs = FindBundleReferences(doc, bundle, content, asset.file.string());
            packed.dependencies.insert(refs.begin(), refs.end());
        }
        try {
            writer.AddAsset(asset.name, asset.kind, asset.entry, std::move(bytes));
        } catch (const engine::AssetError& e) {
            throw PackError(asset.file.string() + ": " + e.what());
        }
        // Keys are lowercased here and in both lookups below, so a sprite that names its texture
        // "Wall" finds the asset "wall". The pointers stay valid because bundle.assets is not
        // modified.
        byName[engine::AsciiLower(asset.name)] = &asset;
    }
    for (const ContentSprite& sprite : bundle.sprites) {
        auto it = byName.find(engine::AsciiLower(sprite.texture));
        if (it == byName.end() || it->second->kind != engine::AssetKind::Texture2D)
            throw PackError((content.root / "bundles.toml").string() + ": sprite '" + sprite.name +
                            "' of bundle '" + bundle.folder + "': '" + sprite.texture +
                            "' is no texture of the bundle");
        // A sprite has no file of its own: it is added against the entry of its texture, which is
        // why the sprites come after the assets have filled byName.
        writer.AddSprite(sprite.name, it->second->entry, sprite.layout);
    }
    Bytes plain = writer.Finish();

    // The check loads the plain bytes, so it must come before the scrambling below, which changes
    // the same buffer in place.
    auto loaded = engine::AssetBundle::LoadFromMemory(plain, bundle.fileName);
    for (const std::string& name : loaded->GetAllAssetNames()) {
        try {
            loaded->LoadAsset(name, engine::AssetKind::Any);
        } catch (const engine::AssetError& e) {
            // A name without a source file, as a sprite may have, is reported under the bundle's
            // folder instead.
            auto source = byName.find(engine::AsciiLower(name));
            throw PackError((source != byName.end() ? source->second->file.string() : bundle.folder) + ": " +
                            e.what());
        }
        packed.assets.push_back(name);
    }
    engine::ScrambleBundleBytes(plain, key, bundle.fileName);
    packed.file = std::move(plain);
    return packed;
}

void Progress(const BuildOptions& options, std::size_t step, std::size_t steps, const std::string& what) {
    if (options.progress)
        options.progress("[" + std::to_string(step) + "/" + std::to_string(steps) + "] " + what);
}

} // namespace

std::string PlatformFolder(const std::string& platform) {
    // The match is exact and case-sensitive, so "Linux" is refused. The accepted name is used
    // unchanged as the last folder of the tree path.
    for (const char* known : {"linux", "android", "iphone", "windows"})
        if (platform == known)
            return platform;
    throw PackError("unknown platform '" + platform + "' (linux, android, iphone or windows)");
}

// Splits each line at '|' and takes the second field as the directory. Three fields make a
// default, where a later line overrides an earlier one; with more, the fourth field must equal the
// framework version, and the first such line wins at once. Given "a|v1|b" and "a|v2|b|1.0.0",
// version 1.0.0 gets v2 and version 2.0.0 gets v1.
std::optional<std::string> UpdateDirFromProductConfig(const std::string& text,
                                                      const std::string& frameworkVersion) {
    std::optional<std::string> chosen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The text is read in binary mode, so lines may still end in a carriage return, which
        // would otherwise stick to the last field and spoil the version comparison.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        if (fields.size() < 3)
            continue;
        if (fields.size() == 3) {
            chosen = fields[1];
        } else if (fields[3] == frameworkVersion) {
            return fields[1];
        }
    }
    return chosen;
}

// Gives nullopt both when there is no signature file and when its text does not parse;
// ChooseRelease treats either case as a tree without a previous release.
std::optional<std::uint64_t> SignedReleaseOf(const fs::path& tree) {
    std::ifstream in(tree / (std::string(kFilesListName) + std::string(kReleaseSignatureSuffix)),
                     std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto signature = ParseReleaseSignature(text.str());
    return signature ? std::optional<std::uint64_t>(signature->release) : std::nullopt;
}

namespace {

// The update directory: given, or the product configuration's entry for the framework version.
std::string ChooseUpdateDir(const BuildOptions& options, const ContentSource& content) {
    std::string updateDir;
    if (options.updateDir) {
        updateDir = *options.updateDir;
    } else {
        const fs::path config = options.source / "server" / "productconfig_inserver.txt";
        // Without a server folder the text is empty, no entry applies, and the error below asks
        // for an explicit directory.
        Bytes text = content.hasServerFolder ? ReadFile(config) : Bytes{};
        auto dir =
            UpdateDirFromProductConfig(std::string(text.begin(), text.end()), options.frameworkVersion);
        if (!dir)
            throw PackError("no update directory: give --update-dir, or an entry in " + config.string() +
                            " that applies to framework version " + options.frameworkVersion);
        updateDir = *dir;
    }
    // An empty directory is allowed and puts the platform folder directly under the output folder,
    // so it skips the path check.
    if (!updateDir.empty() && !IsListablePath(updateDir))
        throw PackError("update directory '" + updateDir + "' is refused (absolute, \"..\", \"\\\" or \"|\")");
    return updateDir;
}

// The release number of a signed build, refused when hosts holding the tree's release would keep theirs.
void ChooseRelease(const BuildOptions& options, const fs::path& tree, BuildReport& report) {
    // Hosts refuse a release older than the one they hold: the counter only goes up.
    const std::optional<std::uint64_t> previous = SignedReleaseOf(tree);
    if (options.release && previous && *options.release < *previous)
        throw PackError("release " + std::to_string(*options.release) + " is older than release " +
                        std::to_string(*previous) + " of " + tree.string() + ", which hosts would keep");
    // With release 7 in the tree, no option gives 8, an explicit 7 is accepted and an explicit 6
    // was refused above. With no previous release the default is 1.
    report.release = options.release ? *options.release : previous ? *previous + 1 : 1;
    report.signedBy = options.signKey->publicKey.Text();
    if (!IsSignableDirectory(report.updateDir))
        throw PackError("update directory '" + report.updateDir + "' cannot be signed (control character)");
}

// The manifest bundle (scrambled) over the packed bundles; `manifest` receives its contents.
Bytes BuildManifestBundle(const std::vector<PackedBundle>& packed, const ContentSource& content,
                          std::uint8_t key, std::shared_ptr<engine::AssetBundleManifest>& manifest) {
    std::map<std::string, engine::ManifestBundleInput> inputs;
    for (const PackedBundle& p : packed)
        inputs[p.source->fileName] = {*engine::Hash128::Parse(Md5Of(p.file)),
                                      std::vector<std::string>(p.dependencies.begin(), p.dependencies.end())};
    try {
        manifest = engine::AssetBundleManifest::Build(inputs);
    } catch (const engine::AssetError& e) {
        throw PackError((content.root / "bundles").string() + ": " + e.what());
    }
    Bytes manifestFile = engine::WriteManifestBundle(*manifest);
    engine::ScrambleBundleBytes(manifestFile, key, engine::kManifestBundleName);
    return manifestFile;
}

std::string SignatureFileName() {
    return std::string(kFilesListName) + std::string(kReleaseSignatureSuffix);
}

// Writes the version tree beside `tree` and swaps it in whole, so a failed build leaves the old one.
void WriteVersionTree(const BuildOptions& options, const ContentSource& content,
                      const std::vector<PackedBundle>& packed, const engine::AssetBundleManifest& manifest,
                      const Bytes& manifestFile, const fs::path& tree, BuildReport& report) {
    const fs::path treeParent = tree.parent_path();
    fs::create_directories(treeParent);
    const fs::path staged = treeParent / ("." + tree.filename().string() + ".staging-hallpack");
    fs::remove_all(staged);
    std::vector<FilesListEntry> listed;
    // Lists each file it writes in both files.txt and the report, with one digest for the two. The
    // list and its signature are written without it, since a list cannot hold its own digest.
    auto addFile = [&](const std::string& rel, const Bytes& bytes) {
        WriteFile(staged / rel, bytes);
        listed.push_back({rel, Md5Of(bytes)});
        report.files.push_back({rel, listed.back().md5, bytes.size()});
    };
    try {
        for (const std::string& rel : content.luaFiles)
            addFile("lua/" + rel, ReadFile(content.root / "lua" / rel));
        for (const PackedBundle& p : packed) {
            addFile(p.source->fileName, p.file);
            // Here listed.back() is the entry that the addFile call just above appended, so the
            // two statements must stay together.
            report.bundles.push_back({p.source->fileName, listed.back().md5,
                                      manifest.GetAllDependencies(p.source->fileName), p.assets});
        }
        addFile(std::string(engine::kManifestBundleName), manifestFile);
        const std::string list = FormatFilesList(listed);
        WriteFile(staged / kFilesListName, Bytes(list.begin(), list.end()));
        if (options.signKey) {
            // Signs the same string that was written as files.txt, together with the release and
            // update directory. The release is set by then because ChooseRelease runs under the
            // same signKey condition.
            const std::string signature =
                SignVersionList(list, *report.release, report.updateDir, *options.signKey);
            WriteFile(staged / SignatureFileName(), Bytes(signature.begin(), signature.end()));
        }
        std::sort(report.files.begin(), report.files.end(),
                  [](const BuiltFile& a, const BuiltFile& b) { return a.path < b.path; });
        SwapInto(staged, tree);
    } catch (...) {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from replacing the exception that is
        // being passed on.
        fs::remove_all(staged, ec);
        throw;
    }
}

// The app folder: the first scenes and a packed copy of the version tree for first-run extraction.
void WriteAppFolder(const BuildOptions& options, const ContentSource& content, const fs::path& app,
                    BuildReport& report) {
    fs::create_directories(app);
    const fs::path stagedAssets = app / ".StreamingAssets.staging-hallpack";
    const fs::path stagedScenes = app / ".scenes.staging-hallpack";
    fs::remove_all(stagedAssets);
    fs::remove_all(stagedScenes);
    // The list and the signature are not in report.files, so they are added by hand. The copy
    // reads from the finished tree, so WriteVersionTree must have run before.
    std::vector<std::string> treeFiles{kFilesListName};
    if (options.signKey)
        treeFiles.push_back(SignatureFileName());
    for (const BuiltFile& f : report.files)
        treeFiles.push_back(f.path);
    CopyTree(report.tree, stagedAssets, treeFiles);
    // Created even when there are no scene files, because SwapInto needs a folder to rename.
    fs::create_directories(stagedScenes);
    CopyTree(content.root / "scenes", stagedScenes, content.sceneFiles);
    SwapInto(stagedScenes, app / "scenes");
    SwapInto(stagedAssets, app / "StreamingAssets");
    report.appDir = app;
    if (content.sceneFiles.empty())
        report.warnings.push_back(content.root.string() + ": no scenes/ files; the app folder has no first scene");
}

} // namespace

BuildReport BuildTree(const BuildOptions& options) {
    const std::string platform = PlatformFolder(options.platform);
    ContentSource content = ScanContent(options.source);
    BuildReport report;
    report.platform = platform;
    report.warnings = content.warnings;
    report.updateDir = ChooseUpdateDir(options, content);

    const fs::path treeParent = report.updateDir.empty() ? options.out : options.out / report.updateDir;
    report.tree = treeParent / platform;
    // Refusals come before the packing, so a wrong output folder or an outdated release stops the
    // build before anything is written.
    CheckReplaceable(report.tree, report.tree / kFilesListName, "a version tree");
    if (options.appDir)
        CheckReplaceable(*options.appDir, *options.appDir / "StreamingAssets" / kFilesListName,
                         "an app folder");
    if (options.signKey)
        ChooseRelease(options, report.tree, report);

    // Three steps follow the bundles: manifest, tree, and app folder or "done". Two bundles
    // therefore count from [1/5] to [5/5].
    const std::size_t steps = content.bundles.size() + 3;
    std::size_t step = 0;
    std::vector<PackedBundle> packed;
    for (const ContentBundle& bundle : content.bundles) {
        Progress(options, ++step, steps, "bundle " + bundle.fileName);
        packed.push_back(PackBundle(bundle, content, options.bundleKey));
    }

    Progress(options, ++step, steps, "manifest StreamingAssets");
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    const Bytes manifestFile = BuildManifestBundle(packed, content, options.bundleKey, manifest);

    Progress(options, ++step, steps, "tree " + report.tree.string());
    WriteVersionTree(options, content, packed, *manifest, manifestFile, report.tree, report);
    // The server texts are shared by the platforms and lie outside the version tree. They are
    // written after the swap, so a failed tree build leaves them untouched.
    if (content.hasServerFolder) {
        for (const std::string& text : kServerTexts)
            WriteFile(options.out / "CommonQuorvex" / text, ReadFile(content.root / "server" / text));
    }

    Progress(options, ++step, steps, options.appDir ? "app folder " + options.appDir->string() : "done");
    if (options.appDir)
        WriteAppFolder(options, content, *options.appDir, report);
    return report;
}

nlohmann::json ReportToJson(const BuildReport& report) {
    // Starting from an explicit array makes an empty list come out as [] instead of null.
    nlohmann::json files = nlohmann::json::array();
    for (const BuiltFile& f : report.files)
        files.push_back({{"path", f.path}, {"md5", f.md5}, {"size", f.size}});
    nlohmann::json bundles = nlohmann::json::array();
    for (const BuiltBundle& b : report.bundles)
        bundles.push_back(
            {{"name", b.fileName}, {"hash", b.hash}, {"dependencies", b.dependencies}, {"assets", b.assets}});
    // "ok" is constant because a failed build leaves BuildTree by exception and yields no report.
    nlohmann::json doc = {{"command", "build"},           {"ok", true},
                          {"tree", report.tree.string()}, {"updateDir", report.updateDir},
                          {"platform", report.platform},  {"files", files},
                          {"bundles", bundles},           {"warnings", report.warnings}};
    // Absent values are written as null, so the keys are present in every report. An empty
    // signedBy stands for an unsigned build.
    doc["app"] = report.appDir ? nlohmann::json(report.appDir->string()) : nlohmann::json(nullptr);
    doc["release"] = report.release ? nlohmann::json(*report.release) : nlohmann::json(nullptr);
    doc["signedBy"] = report.signedBy.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.signedBy);
    return doc;
}

} // namespace hall
