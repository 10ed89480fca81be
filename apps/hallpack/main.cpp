// hallpack: turns a content folder into a version tree, checks trees, unpacks bundles, and writes the
// starting content folder of a new hall.
// Exit codes: 0 success, 1 failure (or a tree that does not verify), 2 usage error.

#include "CommandLine.h"
#include "engine/Log.h"
#include "hallpack/Build.h"
#include "hallpack/BundleKey.h"
#include "hallpack/FilesList.h"
#include "hallpack/NewHall.h"
#include "hallpack/PackError.h"
#include "hallpack/Unpack.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace hall::embedded {
extern const std::span<const File> kNewHallTemplate; // content/newhall/
}

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void WriteReport(const std::string& file, const nlohmann::json& report) {
    if (file.empty())
        return;
    std::ofstream out(file, std::ios::trunc);
    out << report.dump(2) << "\n";
    out.close();
    if (!out)
        throw hall::PackError(file + ": the report cannot be written");
}

struct KeyOptions {
    std::string configFile;
    std::string keyFile;

    void AddTo(CLI::App& command) {
        auto* config =
            command.add_option("--config", configFile, "Host settings file (TOML) holding the bundle key")
                ->check(CLI::ExistingFile);
        auto* key =
            command.add_option("--key-file", keyFile, "File holding the bundle key as a number, e.g. 0xA7")
                ->check(CLI::ExistingFile);
        config->excludes(key);
    }
    hall::PackSettings Load() const {
        return hall::LoadPackSettings(
            configFile.empty() ? std::nullopt : std::optional<std::filesystem::path>(configFile),
            keyFile.empty() ? std::nullopt : std::optional<std::filesystem::path>(keyFile));
    }
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"hallpack: packs a content folder into a version tree of the hall (scripts, scrambled asset "
                 "bundles, the bundle manifest, files.txt and the server configuration texts).\n\n"
                 "Exit codes: 0 success, 1 failure (or a tree that does not verify), 2 usage error."};
    hall::cli::Configure(app, "hallpack");
    app.require_subcommand(1);
    auto* help = app.add_subcommand("help", "Show the commands and their options");
    std::string reportFile;

    auto* build = app.add_subcommand("build", "Build the version tree of SRC under OUT");
    std::string source, out, platform = "linux", updateDir, appDir;
    KeyOptions buildKey;
    build->add_option("SRC", source, "Content folder (lua/, bundles/, bundles.toml, scenes/, server/)")
        ->required()
        ->check(CLI::ExistingDirectory);
    build->add_option("OUT", out, "Output root; the tree goes to OUT/<update dir>/<platform>/")->required();
    build->add_option("--platform", platform, "Platform folder")
        ->check(CLI::IsMember({"linux", "android", "iphone", "windows"}));
    auto* updateDirOption = build->add_option(
        "--update-dir", updateDir, "Update directory (default: from server/productconfig_inserver.txt)");
    build->add_option("--app", appDir, "Also write the app folder: scenes/ and StreamingAssets/");
    build->add_option("--report", reportFile, "Write a JSON report to this file");
    buildKey.AddTo(*build);

    auto* verify = app.add_subcommand("verify", "Check every line of TREE/files.txt against the files");
    std::string tree;
    verify->add_option("TREE", tree, "Platform folder of a version tree (holds files.txt)")->required();
    verify->add_option("--report", reportFile, "Write a JSON report to this file");

    auto* unpack = app.add_subcommand("unpack", "Unscramble a bundle and extract its entries into DIR");
    std::string bundleFile, dir;
    KeyOptions unpackKey;
    unpack->add_option("BUNDLE", bundleFile, "Bundle file")->required()->check(CLI::ExistingFile);
    unpack->add_option("DIR", dir, "Output folder")->required();
    unpack->add_option("--report", reportFile, "Write a JSON report to this file");
    unpackKey.AddTo(*unpack);

    auto* create = app.add_subcommand("new", "Write a minimal working hall (a content folder) into DIR");
    std::string newDir;
    create->add_option("DIR", newDir, "New or empty folder")->required();

    const auto known = [&app](const std::string& name) {
        for (const CLI::App* command : app.get_subcommands({}))
            if (command->get_name() == name)
                return true;
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        std::cerr << "hallpack: unknown command '" << argv[1]
                  << "' (commands: build, verify, unpack, new, help)\n"
                  << "Run 'hallpack --help' for the usage.\n";
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return hall::cli::ParseFailure(app, e, "hallpack");
    }
    if (help->parsed()) {
        std::cout << app.get_formatter()->make_help(&app, "hallpack", CLI::AppFormatMode::Normal);
        return kExitOk;
    }
    // Library log lines would only repeat what the errors below say.
    engine::log::SetStderrEnabled(false);
    std::string command = build->parsed()    ? "build"
                          : verify->parsed() ? "verify"
                          : create->parsed() ? "new"
                                             : "unpack";
    try {
        if (build->parsed()) {
            hall::PackSettings settings = buildKey.Load();
            hall::BuildOptions options;
            options.source = source;
            options.out = out;
            options.platform = platform;
            if (updateDirOption->count() > 0)
                options.updateDir = updateDir;
            if (!appDir.empty())
                options.appDir = appDir;
            options.bundleKey = settings.bundleKey;
            options.frameworkVersion = settings.frameworkVersion;
            if (isatty(STDERR_FILENO))
                options.progress = [](const std::string& line) { std::cerr << "hallpack: " << line << "\n"; };
            hall::BuildReport report = hall::BuildTree(options);
            for (const std::string& warning : report.warnings)
                std::cerr << "hallpack: warning: " << warning << "\n";
            std::cout << "hallpack: wrote " << report.tree.string() << " (" << report.files.size()
                      << " files, " << report.bundles.size() << " bundles)\n";
            WriteReport(reportFile, hall::ReportToJson(report));
            return kExitOk;
        }
        if (create->parsed()) {
            const std::vector<std::string> written =
                hall::WriteNewHall(newDir, hall::embedded::kNewHallTemplate);
            for (const std::string& path : written)
                std::cout << "  " << (std::filesystem::path(newDir) / path).string() << "\n";
            const std::string d = newDir;
            std::cout << "hallpack: wrote a new hall to " << d << " (" << written.size()
                      << " files). Run it:\n"
                      << "  hallpack build " << d << " " << d << "/build/tree --app " << d << "/build/app\n"
                      << "  hallserve --root " << d << "/build/tree --http 127.0.0.1:8080 --self &\n"
                      << "  hallhost --content " << d
                      << "/build/app --server http://127.0.0.1:8080/ --data-root " << d
                      << "/build/data --input " << d << "/input/click.txt\n";
            return kExitOk;
        }
        if (verify->parsed()) {
            hall::VerifyResult result = hall::VerifyTree(tree);
            nlohmann::json problems = nlohmann::json::array();
            for (const hall::VerifyProblem& p : result.problems) {
                std::cout << "files.txt:" << p.line << ": " << (p.path.empty() ? "" : p.path + ": ")
                          << p.problem << "\n";
                problems.push_back({{"line", p.line}, {"path", p.path}, {"problem", p.problem}});
            }
            for (const std::string& path : result.unlisted)
                std::cout << "note: " << path << " is not listed in files.txt\n";
            std::cout << "hallpack: " << result.linesChecked << " lines checked, " << result.problems.size()
                      << (result.problems.size() == 1 ? " problem\n" : " problems\n");
            WriteReport(reportFile, {{"command", "verify"},
                                     {"ok", result.Ok()},
                                     {"tree", tree},
                                     {"linesChecked", result.linesChecked},
                                     {"problems", problems},
                                     {"unlisted", result.unlisted}});
            return result.Ok() ? kExitOk : kExitFailure;
        }
        hall::PackSettings settings = unpackKey.Load();
        hall::UnpackResult result = hall::UnpackBundle(bundleFile, dir, settings.bundleKey);
        for (const std::string& entry : result.entries)
            std::cout << entry << "\n";
        if (!result.bundleProblem.empty())
            std::cerr << "hallpack: warning: extracted, but it does not load as a bundle: "
                      << result.bundleProblem << "\n";
        WriteReport(reportFile, {{"command", "unpack"},
                                 {"ok", true},
                                 {"bundle", bundleFile},
                                 {"entries", result.entries},
                                 {"bundleProblem", result.bundleProblem}});
        return kExitOk;
    } catch (const std::exception& e) {
        std::cerr << "hallpack: error: " << e.what() << "\n";
        try {
            WriteReport(reportFile, {{"command", command}, {"ok", false}, {"error", e.what()}});
        } catch (const std::exception& reportError) {
            std::cerr << "hallpack: error: " << reportError.what() << "\n";
        }
        return kExitFailure;
    }
}
