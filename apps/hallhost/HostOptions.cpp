/*
 * Parses the command line into HostOptions and decides whether the host goes on. Some flags write
 * straight into the options; others land in local strings first and are copied after the parse
 * only when non-empty, so an absent flag stays an unset optional and the settings file or default
 * can supply the value. Simple ranges and word lists are checked during the parse, the screen size
 * after it. The syntax of the frame outputs is left to RunHost.
 */
#include "HostOptions.h"

#include "CommandLine.h"
#include "engine/Text.h"

#include <cstdio>
#include <iostream>

namespace hall {

// Returns no value when the program should continue, and otherwise the exit code to end with,
// which is 0 after --help or --version. After a usage error the options may be partly filled, so
// they should not be used then.
std::optional<int> ParseHostOptions(int argc, char** argv, HostOptions& options) {
    CLI::App app{
        "hallhost: the game hall client host. Starts up, hot-updates its scripts and bundles from a "
        "resource server, runs the Lua hall and talks to game servers.\n\n"
        "Exit codes:\n"
        "  0  clean exit (also a run stopped by --frames, --run-for or a signal)\n"
        "  1  failure: the update failed for good and the scripts never started, the data root\n"
        "     cannot be written, the packaged files cannot be extracted, the cipher profile or the\n"
        "     first scene cannot be loaded\n"
        "  2  usage error: a bad flag or settings file (the message names the file and line)\n"
        "  3  a script error while the scripts start (Main.lua, Logic/Network, Logic/GameManager,\n"
        "     GameManager.Awake, Network.Start, GameManager.OnInitOK); with --strict, any script error"};
    cli::Configure(app, "hallhost");

    // An empty string stands for "not given" in these locals, so --content "" has the same effect
    // as leaving the flag out.
    std::string config, content, dataRoot, platform, logFormat;
    // A missing file is refused during the parse as a usage error, before anything tries to read
    // it.
    app.add_option("--config", config, "TOML settings file (defaults for every setting, secrets and keys)")
        ->check(CLI::ExistingFile);
    app.add_option("--content", content,
                   "Engine data path: the app folder holding scenes/ and StreamingAssets/");
    app.add_option("--data-root", dataRoot,
                   "Persistent data root (default $XDG_DATA_HOME/hallhost or ~/.local/share/hallhost)");
    // A list option would otherwise swallow several values after one flag. With extra arguments
    // off, each address needs its own flag: --server A --server B.
    app.add_option(
           "--server", options.servers,
           "Resource server base URL, ending in '/' (repeat the flag for a list the update rotates through)")
        ->allow_extra_args(false);
    app.add_option("--platform", platform, "Platform to emulate: linux, android, iphone or windows")
        ->check(CLI::IsMember({"linux", "android", "iphone", "windows"}));
    // Zero is a legal value here, so whether the flag was given must be told from the optional,
    // not from the number.
    app.add_option("--fps", options.fps, "Target frame rate; 0 runs unpaced")->check(CLI::Range(0, 1000));
    // Zero is refused, which leaves it free to mean "no limit" when RunHost passes the value to
    // the engine.
    app.add_option("--frames", options.frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    app.add_option("--run-for", options.runForSeconds, "Stop after this many seconds")
        ->check(CLI::PositiveNumber);
    app.add_option("--log-format", logFormat, "Log output on standard error: text or json")
        ->check(CLI::IsMember({"text", "json"}));
    std::string logLevel;
    bool quiet = false, verbose = false;
    // The option pointers are kept so that the exclusions below can refer to them.
    auto* levelOption = app.add_option("--log-level", logLevel,
                                       "Least level of the log on standard error: error, warning or info "
                                       "(default: info, or [log] level of the settings file)")
                            ->check(CLI::IsMember({"error", "warning", "info"}));
    auto* quietFlag = app.add_flag("-q,--quiet", quiet, "Only errors on standard error (--log-level error)");
    auto* verboseFlag =
        app.add_flag("-v,--verbose", verbose, "Every log line on standard error (--log-level info)");
    // Together these two lines make the three ways to set the level mutually exclusive, so at most
    // one of logLevel, quiet and verbose is set after a successful parse.
    quietFlag->excludes(verboseFlag)->excludes(levelOption);
    verboseFlag->excludes(levelOption);
    std::string input;
    app.add_option("--input", input,
                   "Input script: timed pointer, key, touch and text events, one per line (see the README)")
        ->check(CLI::ExistingFile);
    app.add_flag("--no-update", options.noUpdate,
                 "Skip the hot update: start the scripts with the files already in the data directory");
    app.add_option(
           "--progress", options.progress,
           "Update progress on standard error: auto (a redrawn line on a terminal, unless CI is set), "
           "always or never; NO_COLOR turns colour off")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    app.add_option("--retry-on-failure", options.retryOnFailure,
                   "Press the update failure box's retry button this many times (headless runs)")
        ->check(CLI::Range(0, 1000));
    app.add_flag("--strict", options.strict,
                 "End the run with exit code 3 at the first uncaught script error (a callback, a frame "
                 "function), not only at errors while the scripts start");
    app.add_option("--audio", options.audio,
                   "Audio output: auto (the default device, else silent), none, or FILE.wav for the mix "
                   "of the whole run")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // The lower-case copy serves the comparison only; the value keeps its spelling, so
                // OUT.WAV is accepted and stored as typed. An empty result means valid. The length
                // test refuses a bare ".wav", while "a.wav" with its five characters passes.
                const std::string lower = engine::AsciiLower(value);
                if (lower == "auto" || lower == "none" || (lower.size() > 4 && lower.ends_with(".wav")))
                    return {};
                return "expected auto, none or a file name ending in .wav";
            },
            "auto|none|FILE.wav"));
    app.add_option("--parallel", options.parallel,
                   "Files the hot update downloads at once (default 1, or [update] parallel)")
        ->check(CLI::Range(1, 16));
    app.add_flag("--exit-when-started", options.exitWhenStarted,
                 "Exit 0 right after GameManager.OnInitOK has run; 1 when the scripts never start");
    std::string sdkLog, sdkScript;
    app.add_option("--sdk-log", sdkLog, "Write every advertising SDK call and answer to FILE as JSON lines");
    app.add_option("--sdk-script", sdkScript,
                   "TOML script of the headless advertising SDK: switches, readiness, advert answers")
        ->check(CLI::ExistingFile);
    app.add_flag("--print-config", options.printConfig,
                 "Print the effective settings (defaults, settings file, flags) with the source of each, "
                 "secrets as (set), and exit");
    std::string apiDump;
    app.add_option("--api-dump", apiDump,
                   "Write every script-visible class and member (kind, module, base) of the live "
                   "registration to FILE.json, and exit");
    app.add_option("--scene", options.firstScene,
                   "First scene to load from scenes/ of the content folder (default: Start)");
    // Only the number of values per flag is settled here. RunHost parses the "@SECONDS" part and
    // reports a malformed one as a usage error.
    app.add_option("--screenshot", options.screenshots,
                   "Write the frame as PNG: FILE.png[@SECONDS] (seconds from the first frame; default: the "
                   "last frame). Repeatable")
        ->allow_extra_args(false);
    app.add_option(
           "--dump-scene", options.sceneDumps,
           "Write the scene tree with the UI objects' screen rectangles as JSON: FILE.json[@SECONDS]. "
           "Repeatable")
        ->allow_extra_args(false);
    std::string screen;
    app.add_option("--screen", screen, "Screen size WIDTHxHEIGHT in pixels (default 1280x720)");
    app.add_flag(
        "--window", options.window,
        "Show the frames in a window (needs a display); its mouse, touch, keys and text feed the input");

    // CLI11 also leaves the parse with an exception for --help and --version, so this handler is
    // not only for errors; ParseFailure tells the cases apart.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli::ParseFailure(app, e, "hallhost");
    }
    // From here on the parse has succeeded, and the non-empty locals move into their optionals.
    if (!config.empty())
        options.configFile = config;
    if (!content.empty())
        options.contentDir = content;
    if (!dataRoot.empty())
        options.dataRoot = dataRoot;
    if (!platform.empty())
        options.platform = platform;
    if (!logFormat.empty())
        options.logFormat = logFormat;
    if (!input.empty())
        options.inputScript = input;
    if (!sdkLog.empty())
        options.sdkLog = sdkLog;
    if (!sdkScript.empty())
        options.sdkScript = sdkScript;
    if (!apiDump.empty())
        options.apiDump = apiDump;
    if (!screen.empty()) {
        int w = 0, h = 0;
        // The last character is a probe for leftover text. "1280x720" fills three fields and
        // passes, "1280x720p" fills four, and "1280" only one, so both of these are refused. The
        // separator is read as any character and compared afterwards, which lets a capital X
        // through.
        char x = 0, rest = 0;
        if (std::sscanf(screen.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
            w < 1 || h < 1 || w > 16384 || h > 16384) {
            std::cerr << "hallhost: --screen: expected WIDTHxHEIGHT (1..16384 each), got " << screen
                      << "\nRun 'hallhost --help' for the options.\n";
            return kExitUsage;
        }
        // Width and height are set as a pair, and RunHost changes the resolution only when both
        // are present.
        options.screenWidth = w;
        options.screenHeight = h;
    }
    // The order of the branches does not matter, since the parse allows one of them at most. With
    // none given, logLevel stays unset and the level of the settings file or the default holds.
    if (!logLevel.empty())
        options.logLevel = logLevel;
    else if (quiet)
        options.logLevel = "error";
    else if (verbose)
        options.logLevel = "info";
    return std::nullopt;
}

} // namespace hall
