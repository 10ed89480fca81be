// hallpack: turns a content folder into a version tree, checks trees, unpacks bundles, writes the
// starting content folder of a new hall, and makes the key pairs that sign releases.
// Exit codes: 0 success, 1 failure (or a tree that does not verify), 2 usage error.

#include "CommandLine.h"
#include "engine/Log.h"
#include "hallpack/Build.h"
#include "hallpack/BundleKey.h"
#include "hallpack/FilesList.h"
#include "hallpack/NewHall.h"
#include "hallpack/PackError.h"
#include "hallpack/ReleaseKeys.h"
#include "hallpack/Unpack.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace hall::embedded {
// A const object at namespace scope has internal linkage by default; extern makes this name refer
// to the definition in another translation unit.
extern const std::span<const File> kNewHallTemplate; // content/newhall/
}

namespace {

// A command's Run returns one of the first two; main returns kExitUsage when the first argument
// names no command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// An empty name means no report was asked for, so callers need no check of their own.
void WriteReport(const std::string& file, const nlohmann::json& report) {
    if (file.empty())
        return;
    std::ofstream out(file, std::ios::trunc);
    out << report.dump(2) << "\n";
    // Closing flushes the buffer, and a failed open, write or flush leaves the stream in a failed
    // state, so the one test after it covers all three.
    out.close();
    if (!out)
        throw hall::PackError(file + ": the report cannot be written");
}

// The two ways to name the bundle key, shared by build and unpack. AddTo binds the options to the
// members here, so the object must stay in place until parsing is over; Load then reads the
// settings.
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
        // Giving both is a parse error; CLI11 applies the exclusion in both directions.
        config->excludes(key);
    }
    std::optional<std::filesystem::path> Config() const {
        return configFile.empty() ? std::nullopt : std::optional<std::filesystem::path>(configFile);
    }
    hall::PackSettings Load() const {
        return hall::LoadPackSettings(
            Config(), keyFile.empty() ? std::nullopt : std::optional<std::filesystem::path>(keyFile));
    }
};

/// One subcommand: its options, then its run once parsed. Run returns the exit code; a PackError (or
/// any exception) it throws becomes "hallpack: error: ..." and exit code 1.
class Command {
public:
    virtual ~Command() = default;
    // Owned by the parent CLI::App, which therefore has to outlive the command.
    CLI::App* app = nullptr;
    std::string reportFile;
    virtual int Run() = 0;

protected:
    // Optional for a command: where it is not called, reportFile stays empty and WriteReport does
    // nothing.
    void AddReport() { app->add_option("--report", reportFile, "Write a JSON report to this file"); }
};

// Builds a version tree from a content folder and signs it when a key is given. The constructor
// binds the options to the members below, and Run carries them over into BuildOptions, leaving the
// update directory, app folder and release unset when they were not given.
class BuildCommand : public Command {
public:
    explicit BuildCommand(CLI::App& parent) {
        app = parent.add_subcommand("build", "Build the version tree of SRC under OUT");
        app->add_option("SRC", source, "Content folder (lua/, bundles/, bundles.toml, scenes/, server/)")
            ->required()
            ->check(CLI::ExistingDirectory);
        app->add_option("OUT", out, "Output root; the tree goes to OUT/<update dir>/<platform>/")->required();
        app->add_option("--platform", platform, "Platform folder")
            ->check(CLI::IsMember({"linux", "android", "iphone", "windows"}));
        // The option is kept so that Run can tell by count() whether it was given.
        updateDirOption = app->add_option(
            "--update-dir", updateDir, "Update directory (default: from server/productconfig_inserver.txt)");
        app->add_option("--app", appDir, "Also write the app folder: scenes/ and StreamingAssets/");
        AddReport();
        key.AddTo(*app);
        app->add_option("--sign", signKey,
                        "Sign files.txt with this key file of 'hallpack keygen' (default: [sign] key_file of "
                        "--config)")
            ->check(CLI::ExistingFile);
        releaseOption =
            app->add_option("--release", release,
                            "Release counter of the signature (default: the replaced tree's + 1, or 1)");
    }

    int Run() override {
        hall::PackSettings settings = key.Load();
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
        // --sign wins over the key file named in the settings; with neither, the path is empty and
        // no signing key is set.
        const std::filesystem::path signWith =
            !signKey.empty() ? std::filesystem::path(signKey) : settings.signKeyFile;
        if (!signWith.empty())
            options.signKey = hall::ReadReleaseKeyFile(signWith);
        // count() rather than the value tells whether a counter was given, so an explicit 0 is
        // passed on too. Without a key the PackError ends in exit code 1, not 2, as the arguments
        // themselves have parsed.
        if (releaseOption->count() > 0) {
            if (!options.signKey)
                throw hall::PackError(
                    "--release needs a signing key (--sign, or [sign] key_file of --config)");
            options.release = release;
        }
        // Progress lines are printed only when standard error is a terminal; redirected, it gets
        // just the warnings and errors.
        if (isatty(STDERR_FILENO))
            options.progress = [](const std::string& line) { std::cerr << "hallpack: " << line << "\n"; };
        hall::BuildReport report = hall::BuildTree(options);
        for (const std::string& warning : report.warnings)
            std::cerr << "hallpack: warning: " << warning << "\n";
        std::cout << "hallpack: wrote " << report.tree.string() << " (" << report.files.size() << " files, "
                  << report.bundles.size() << " bundles)\n";
        if (report.release)
            std::cout << "hallpack: signed release " << *report.release << " of \"" << report.updateDir
                      << "\" by " << report.signedBy << "\n";
        // Comes after the build, so a report that cannot be written gives exit code 1 although the
        // tree has been built.
        WriteReport(reportFile, hall::ReportToJson(report));
        return kExitOk;
    }

private:
    std::string source, out, platform = "linux", updateDir, appDir, signKey;
    std::uint64_t release = 0;
    CLI::Option* updateDirOption = nullptr;
    CLI::Option* releaseOption = nullptr;
    KeyOptions key;
};

// Compares a tree with its files.txt. Problems found are results and not exceptions: they are
// printed and put into the report, and the exit code follows from result.Ok().
class VerifyCommand : public Command {
public:
    explicit VerifyCommand(CLI::App& parent) {
        app = parent.add_subcommand("verify", "Check every line of TREE/files.txt against the files");
        app->add_option("TREE", tree, "Platform folder of a version tree (holds files.txt)")->required();
        AddReport();
    }

    int Run() override {
        hall::VerifyResult result = hall::VerifyTree(tree);
        nlohmann::json problems = nlohmann::json::array();
        for (const hall::VerifyProblem& p : result.problems) {
            std::cout << (p.line > 0 ? "files.txt:" + std::to_string(p.line) + ": " : std::string())
                      << (p.path.empty() ? "" : p.path + ": ") << p.problem << "\n";
            problems.push_back({{"line", p.line}, {"path", p.path}, {"problem", p.problem}});
        }
        for (const std::string& path : result.unlisted)
            std::cout << "note: " << path << " is not listed in files.txt\n";
        if (result.signature)
            std::cout << "hallpack: files.txt is signed: release " << result.signature->release << " of \""
                      << result.signature->directory << "\" by " << result.signature->key.Text() << "\n";
        std::cout << "hallpack: " << result.linesChecked << " lines checked, " << result.problems.size()
                  << (result.problems.size() == 1 ? " problem\n" : " problems\n");
        // Stays null for an unsigned tree, so the report has the "signature" member either way.
        nlohmann::json signature = nullptr;
        if (result.signature)
            signature = {{"release", result.signature->release},
                         {"directory", result.signature->directory},
                         {"key", result.signature->key.Text()}};
        WriteReport(reportFile, {{"command", "verify"},
                                 {"ok", result.Ok()},
                                 {"tree", tree},
                                 {"linesChecked", result.linesChecked},
                                 {"problems", problems},
                                 {"unlisted", result.unlisted},
                                 {"signature", signature}});
        return result.Ok() ? kExitOk : kExitFailure;
    }

private:
    std::string tree;
};

// Extracts the entries of one bundle with the key from --config or --key-file and lists them on
// standard output.
class UnpackCommand : public Command {
public:
    explicit UnpackCommand(CLI::App& parent) {
        app = parent.add_subcommand("unpack", "Unscramble a bundle and extract its entries into DIR");
        app->add_option("BUNDLE", bundleFile, "Bundle file")->required()->check(CLI::ExistingFile);
        app->add_option("DIR", dir, "Output folder")->required();
        AddReport();
        key.AddTo(*app);
    }

    int Run() override {
        hall::PackSettings settings = key.Load();
        hall::UnpackResult result = hall::UnpackBundle(bundleFile, dir, settings.bundleKey);
        for (const std::string& entry : result.entries)
            std::cout << entry << "\n";
        // A bundle that extracts but does not load is still a success: the exit code is 0, and the
        // report keeps ok true beside bundleProblem.
        if (!result.bundleProblem.empty())
            std::cerr << "hallpack: warning: extracted, but it does not load as a bundle: "
                      << result.bundleProblem << "\n";
        WriteReport(reportFile, {{"command", "unpack"},
                                 {"ok", true},
                                 {"bundle", bundleFile},
                                 {"entries", result.entries},
                                 {"bundleProblem", result.bundleProblem}});
        return kExitOk;
    }

private:
    std::string bundleFile, dir;
    KeyOptions key;
};

// Writes the embedded template into a folder and prints the commands that build, serve and run it.
// It has no --report option.
class NewCommand : public Command {
public:
    explicit NewCommand(CLI::App& parent) {
        app = parent.add_subcommand("new", "Write a minimal working hall (a content folder) into DIR");
        app->add_option("DIR", newDir, "New or empty folder")->required();
    }

    int Run() override {
        const std::vector<std::string> written = hall::WriteNewHall(newDir, hall::embedded::kNewHallTemplate);
        for (const std::string& path : written)
            std::cout << "  " << (std::filesystem::path(newDir) / path).string() << "\n";
        const std::string d = newDir;
        // The printed commands build on each other: the first writes the tree that the second
        // serves and the app folder that the third starts from.
        std::cout << "hallpack: wrote a new hall to " << d << " (" << written.size() << " files). Run it:\n"
                  << "  hallpack build " << d << " " << d << "/build/tree --app " << d << "/build/app\n"
                  << "  hallserve --root " << d << "/build/tree --http 127.0.0.1:8080 --self &\n"
                  << "  hallhost --content " << d << "/build/app --server http://127.0.0.1:8080/ --data-root "
                  << d << "/build/data --input " << d << "/input/click.txt\n";
        return kExitOk;
    }

private:
    std::string newDir;
};

// Creates a key pair whose private file can be given to build's --sign; the --force flag is passed
// on to WriteNewReleaseKey.
class KeygenCommand : public Command {
public:
    explicit KeygenCommand(CLI::App& parent) {
        app =
            parent.add_subcommand("keygen", "Make a key pair for signing releases: KEYFILE and KEYFILE.pub");
        app->add_option("KEYFILE", keyFile, "Private key file to create (readable by its owner only)")
            ->required();
        app->add_flag("--force", force, "Replace existing key files");
    }

    int Run() override {
        hall::ReleaseKeyPair pair = hall::WriteNewReleaseKey(keyFile, force);
        // The public key goes alone to standard output, so a script can capture it; the
        // explanation goes to standard error.
        std::cout << pair.publicKey.Text() << "\n";
        std::cerr << "hallpack: wrote the private key " << keyFile << " and the public key "
                  << hall::PublicKeyFileOf(keyFile).string() << "; give the host\n"
                  << "  [update]\n  public_key = \"" << pair.publicKey.Text() << "\"\n";
        return kExitOk;
    }

private:
    std::string keyFile;
    bool force = false;
};

/// Whether argv[1] names a command: an unknown word gets its own message instead of CLI11's.
bool KnownCommand(const CLI::App& app, const std::string& name) {
    // An empty filter lists every registered subcommand; the overload without arguments would give
    // only the parsed ones, and nothing is parsed yet.
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == name)
            return true;
    return false;
}

// Runs the chosen command and turns an exception derived from std::exception into a message, a
// failure report if one was asked for, and exit code 1.
int RunParsed(Command& command) {
    // Library log lines would only repeat what the errors below say.
    engine::log::SetStderrEnabled(false);
    try {
        return command.Run();
    } catch (const std::exception& e) {
        std::cerr << "hallpack: error: " << e.what() << "\n";
        // Writing the failure report can throw as well, for instance when the report file was the
        // reason for the first error. It has its own handler so that the exit code is still
        // returned.
        try {
            WriteReport(command.reportFile,
                        {{"command", command.app->get_name()}, {"ok", false}, {"error", e.what()}});
        } catch (const std::exception& reportError) {
            std::cerr << "hallpack: error: " << reportError.what() << "\n";
        }
        return kExitFailure;
    }
}

} // namespace

// Registers the commands, checks the first argument, parses, and then runs the one command that
// was parsed.
int main(int argc, char** argv) {
    CLI::App app{"hallpack: packs a content folder into a version tree of the hall (scripts, scrambled asset "
                 "bundles, the bundle manifest, files.txt and the server configuration texts).\n\n"
                 "Exit codes: 0 success, 1 failure (or a tree that does not verify), 2 usage error."};
    hall::cli::Configure(app, "hallpack");
    app.require_subcommand(1);
    auto* help = app.add_subcommand("help", "Show the commands and their options");
    // CLI11 keeps references to the members the options were bound to. With unique_ptr the vector
    // can grow without moving the command objects; declared after app, they are destroyed before
    // it.
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<BuildCommand>(app));
    commands.push_back(std::make_unique<VerifyCommand>(app));
    commands.push_back(std::make_unique<UnpackCommand>(app));
    commands.push_back(std::make_unique<NewCommand>(app));
    commands.push_back(std::make_unique<KeygenCommand>(app));

    // Has to run before parsing, which would report the word in CLI11's way. A leading '-' is left
    // to the parser, so that options such as --help work; an empty first argument counts as an
    // unknown command.
    if (argc > 1 && argv[1][0] != '-' && !KnownCommand(app, argv[1])) {
        std::cerr << "hallpack: unknown command '" << argv[1]
                  << "' (commands: build, verify, unpack, new, keygen, help)\n"
                  << "Run 'hallpack --help' for the usage.\n";
        return kExitUsage;
    }
    // CLI11 signals --help by a ParseError too, so ParseFailure gives the exit code for that as
    // well as for real errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return hall::cli::ParseFailure(app, e, "hallpack");
    }
    if (help->parsed()) {
        std::cout << app.get_formatter()->make_help(&app, "hallpack", CLI::AppFormatMode::Normal);
        return kExitOk;
    }
    // require_subcommand(1) lets exactly one command through, so the first match is the one to
    // run.
    for (const auto& command : commands)
        if (command->app->parsed())
            return RunParsed(*command);
    return kExitUsage;
}
