#pragma once
// The hallhost command line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hall {

/// Documented exit codes of hallhost.
enum ExitCode : int {
    kExitClean = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitScriptError = 3,
};

struct HostOptions {
    std::optional<std::filesystem::path> configFile;
    std::optional<std::filesystem::path> contentDir;
    std::optional<std::filesystem::path> dataRoot;
    std::vector<std::string> servers;
    std::optional<std::string> platform;
    std::optional<int> fps;
    std::optional<long long> frames;
    std::optional<double> runForSeconds;
    std::optional<std::string> logFormat;
    /// Least level of the log on standard error: "error", "warning" or "info" (-q, -v, --log-level).
    std::optional<std::string> logLevel;
    std::string firstScene;
    std::optional<std::filesystem::path> inputScript;
    /// Hot update off: the scripts start with the files already in the data directory.
    bool noUpdate = false;
    /// The update progress on standard error: "auto" (a redrawn line on a terminal without CI), "always"
    /// or "never".
    std::string progress = "auto";
    /// Presses of the update failure box's retry button for a headless run.
    int retryOnFailure = 0;
    /// "FILE.png[@SECONDS]" each: the frame drawn at that time of the run (default: the last frame).
    std::vector<std::string> screenshots;
    /// "FILE.json[@SECONDS]" each: the scene tree with the UI objects' screen rectangles.
    std::vector<std::string> sceneDumps;
    /// Screen size in pixels (default 1280 x 720).
    std::optional<int> screenWidth;
    std::optional<int> screenHeight;
    /// Show the frames in a window whose input feeds the engine.
    bool window = false;
    /// Any uncaught script error of the run ends it with the script-error code.
    bool strict = false;
    /// Print the effective settings and their sources, then exit without running.
    bool printConfig = false;
    /// Write every registered script class and member as JSON to this file, then exit without running.
    std::optional<std::filesystem::path> apiDump;
    /// Audio output: "auto" (the default device, else silent), "none" or a WAV file to write the mix to.
    std::string audio = "auto";
    /// Files the hot update downloads at once (overrides [update] parallel).
    std::optional<int> parallel;
    /// Exit 0 right after GameManager.OnInitOK has run; 1 when the scripts never start.
    bool exitWhenStarted = false;
    /// Every call to the advertising SDK (and its answers) as JSON lines.
    std::optional<std::filesystem::path> sdkLog;
    /// The headless SDK's script of switches, readiness and advert answers (TOML).
    std::optional<std::filesystem::path> sdkScript;
};

/// Parses the command line. Returns the exit code to stop with (help, version, usage error) or
/// nullopt to run.
std::optional<int> ParseHostOptions(int argc, char** argv, HostOptions& options);

} // namespace hall
