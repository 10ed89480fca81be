/*
 * Carries one host run from parsed options to an exit code. Settings are layered and pushed into
 * process-wide state (log, application paths, AppConst, cipher profile); then the engine is built
 * with input, audio, window and recorders around it, the first scene is loaded and the frame loop
 * runs. During the loop, frame hooks and the script failure handler watch for an outcome, record
 * it in one shared exit code and ask the application to quit. After the loop a few checks may
 * still turn a clean code into a failure, and the teardown follows in a fixed order.
 */
#include "HostApp.h"

#include "ApiDump.h"
#include "HostStartup.h"
#include "TerminalProgress.h"
#include "audio/AudioSession.h"
#include "core/AppConst.h"
#include "core/HostSettings.h"
#include "core/Print.h"
#include "core/ReleaseSignature.h"
#include "core/Util.h"
#include "device/DeviceCallLog.h"
#include "device/RecordingAdSdk.h"
#include "device/SDKTool.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputScriptPlayer.h"
#include "engine/input/InputSystem.h"
#include "engine/render/FrameOutputs.h"
#include "engine/web/WebUrl.h"
#include "engine/window/Window.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/ServerNetShared.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/servernet/ServerNetScript.h"
#include "update/GameManager.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace hall {

namespace {

// A signal takes the same way out as the other stops: the loop ends and RunHost still does its
// final checks and teardown.
void OnSignal(int) {
    engine::Application::Quit();
}

/// Where each setting's value came from ("section.key" lists).
struct SettingSources {
    std::vector<std::string> file;
    std::vector<std::string> commandLine;
};

// Layers the values: built-in defaults or the settings file first, then the flags that were given.
// An option that was not given leaves the lower layer untouched. For each override the setting's
// key is noted, so that PrintConfig can tell where the value came from.
HostSettings LoadSettings(const HostOptions& options, SettingSources* sources = nullptr) {
    std::vector<std::string> fileKeys;
    HostSettings settings =
        options.configFile ? LoadHostSettings(*options.configFile, &fileKeys) : DefaultHostSettings();
    std::vector<std::string> flagKeys;
    // The keys recorded here must be spelled as DescribeHostSettings spells them; a differing key
    // would make PrintConfig name the wrong source.
    auto flag = [&flagKeys](const char* key) { flagKeys.emplace_back(key); };
    if (options.contentDir) {
        settings.contentDir = *options.contentDir;
        flag("engine.content");
    }
    if (options.dataRoot) {
        settings.dataRoot = *options.dataRoot;
        flag("engine.data_root");
    }
    // Servers from the command line replace the configured list as a whole; the two are not
    // merged.
    if (!options.servers.empty()) {
        settings.resourceServers = options.servers;
        flag("servers.resource");
    }
    if (options.platform) {
        settings.platform = *options.platform;
        flag("app.platform");
    }
    if (options.fps) {
        settings.targetFrameRate = *options.fps;
        flag("engine.fps");
    }
    if (options.logFormat) {
        settings.logFormat = *options.logFormat;
        flag("log.format");
    }
    if (options.parallel) {
        settings.updateParallel = *options.parallel;
        flag("update.parallel");
    }
    if (options.logLevel) {
        settings.logLevel = *options.logLevel;
        flag("log.level");
    }
    // The caller may pass no sources, in which case both key lists are dropped.
    if (sources)
        *sources = {std::move(fileKeys), std::move(flagKeys)};
    return settings;
}

/// "section.key = value    # source", one line per setting.
void PrintConfig(std::ostream& out, const HostSettings& settings, const SettingSources& sources,
                 const HostOptions& options) {
    auto has = [](const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    for (const SettingLine& line : DescribeHostSettings(settings)) {
        // The command line is tested first because it wins over the file: with engine.fps in the
        // settings file and --fps given, the key is in both lists and "command line" is the true
        // source. The config path is dereferenced only for a key found in the file list, which
        // stays empty without a settings file.
        std::string source = has(sources.commandLine, line.key) ? "command line"
                             : has(sources.file, line.key)      ? "file " + options.configFile->string()
                                                                : "default";
        out << line.key << " = " << line.value << "    # " << source << "\n";
    }
}

/// A data root the host can create and write into; the reason otherwise.
std::optional<std::string> DataRootProblem(const std::string& root) {
    // With an error code, create_directories reports trouble without throwing, and a directory
    // that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec)
        return "cannot create the data root " + root + ": " + ec.message();
    // Creating entries in a directory takes both write and search permission, hence the two flags.
    if (::access(root.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the data root " + root + ": " + std::strerror(errno);
    return std::nullopt;
}

// The order matters at the end: AppConst::ApplySettings receives the persistent data path, so that
// path has to be set before it. Texts other than the ones compared here fall back to the text
// format and to the full log level.
void ApplyToEngine(const HostSettings& settings) {
    engine::log::SetFormat(settings.logFormat == "json" ? engine::LogFormat::Json : engine::LogFormat::Text);
    engine::log::SetStderrMinimum(settings.logLevel == "error"     ? engine::LogType::Error
                                  : settings.logLevel == "warning" ? engine::LogType::Warning
                                                                   : engine::LogType::Log);
    // A platform name that does not parse leaves the engine's current platform in place.
    if (auto platform = engine::Application::ParsePlatform(settings.platform))
        engine::Application::SetPlatform(*platform);
    // Without a content folder the working directory is used. The path is made absolute and then
    // tidied by its text alone: "/srv/app/../hall" becomes "/srv/hall" without resolving symbolic
    // links.
    engine::Application::SetDataPath(std::filesystem::absolute(settings.contentDir.empty()
                                                                   ? std::filesystem::current_path()
                                                                   : settings.contentDir)
                                         .lexically_normal()
                                         .string());
    // An empty data root keeps the path the engine has by default.
    if (!settings.dataRoot.empty())
        engine::Application::SetPersistentDataPath(std::filesystem::absolute(settings.dataRoot).string());
    engine::Application::SetTargetFrameRate(settings.targetFrameRate);
    AppConst::ApplySettings(settings, engine::Application::PersistentDataPath());
}

} // namespace

// Work that needs no engine comes first, so a bad argument or file is reported before any scene is
// loaded. Mistakes in what the user supplied (settings, input script, SDK script, frame outputs)
// return kExitUsage; surroundings that do not cooperate (data root, cipher profile, SDK log,
// window, first scene) return kExitFailure.
int RunHost(const HostOptions& options) {
    // Errors before the settings are read already honour the command line's log format.
    if (options.logFormat)
        engine::log::SetFormat(*options.logFormat == "json" ? engine::LogFormat::Json
                                                            : engine::LogFormat::Text);
    HostSettings settings;
    SettingSources sources;
    try {
        settings = LoadSettings(options, &sources);
    } catch (const SettingsError& e) {
        engine::log::Error(std::string("hallhost: ") + e.what());
        return kExitUsage;
    }
    // Printing happens before ApplyToEngine and the data root check, so asking for the
    // configuration creates no directories. It also comes before the API dump, and so wins when
    // both are requested.
    if (options.printConfig) {
        PrintConfig(std::cout, settings, sources, options);
        std::cout.flush();
        return kExitClean;
    }
    if (options.apiDump)
        return WriteApiDump(*options.apiDump);
    // Has to precede the data root check, which asks the engine for the path set here.
    ApplyToEngine(settings);
    // The writable root holds the log file and the data directory; a fresh machine has none yet.
    if (auto problem = DataRootProblem(engine::Application::PersistentDataPath())) {
        engine::log::Error("hallhost: " + *problem);
        return kExitFailure;
    }
    // Placed after AppConst::ApplySettings, so the flag has the last word on UpdateMode.
    if (options.noUpdate)
        AppConst::UpdateMode = false;
    // What this run uses, before anything can go wrong with it.
    engine::log::Info("hallhost: content folder " + engine::Application::DataPath());
    engine::log::Info("hallhost: data directory " + Util::DataPath());
    std::string servers;
    // The separator is added only once the text is non-empty, so two servers read "a, b" with no
    // leading comma.
    for (const std::string& url : AppConst::m_kUpdateURL_list)
        servers += (servers.empty() ? "" : ", ") + engine::UrlForLog(url);
    engine::log::Info("hallhost: resource servers " + servers + (options.noUpdate ? " (update off)" : ""));
    // [update] public_key: the keys every version list must be signed by (checked when read).
    std::vector<ReleasePublicKey> releaseKeys;
    std::string keyTexts;
    for (const std::string& text : settings.updatePublicKeys)
        if (auto key = ParseReleasePublicKey(text)) {
            releaseKeys.push_back(*key);
            keyTexts += (keyTexts.empty() ? "" : ", ") + key->Text();
        }
    engine::log::Info(releaseKeys.empty()
                          ? "hallhost: updates are not signed ([update] public_key is not set)"
                          : "hallhost: updates must be signed by " + keyTexts);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    std::shared_ptr<const CipherProfile> cipher;
    try {
        cipher = CipherProfile::LoadShared(settings.cipherProfile);
    } catch (const std::exception& e) {
        engine::log::Error(std::string("hallhost: ") + e.what());
        return kExitFailure;
    }
    // One shared profile serves both ServerNetShared and NetworkManager, and it is in place before
    // the first scene is loaded.
    ServerNetShared::Process()->SetCipherProfile(cipher);
    ServerNetShared::Process()->SetSocketTimeout(std::chrono::milliseconds(settings.socketTimeoutMs));
    NetworkManager::SetCipherProfile(cipher);
    InstallServerNetScriptDispatch();

    std::vector<engine::InputScriptEvent> inputEvents;
    // The script is parsed here, but its player is created later because it needs the engine and
    // the input system. All parse errors are logged before the run is refused, so they can be
    // corrected in one go.
    if (options.inputScript) {
        engine::InputScriptParseResult parsed = engine::LoadInputScript(*options.inputScript);
        if (!parsed.Ok()) {
            for (const std::string& error : parsed.errors)
                engine::log::Error("hallhost: " + error);
            return kExitUsage;
        }
        inputEvents = std::move(parsed.events);
    }

    // The SDK back end and its log belong to this run, whichever way it ends.
    struct SdkScope {
        // Declared before the engine, this object is destroyed after it, and its destructor runs
        // on the early returns below too. The log is closed before the default SDK is dropped.
        ~SdkScope() {
            DeviceCallLog::Close();
            SDKTool::SetDefaultSdk(nullptr);
        }
    } sdkScope;
    if (options.sdkScript) {
        try {
            SDKTool::SetDefaultSdk(std::make_shared<RecordingAdSdk>(AdScript::Load(*options.sdkScript)));
        } catch (const AdScriptError& e) {
            engine::log::Error(std::string("hallhost: ") + e.what());
            return kExitUsage;
        }
    }
    if (options.sdkLog && !DeviceCallLog::Open(*options.sdkLog)) {
        engine::log::Error("hallhost: cannot write the SDK log " + options.sdkLog->string());
        return kExitFailure;
    }
    SDKTool::ApplicationIdentifier = AppConst::AppBundleID;

    std::vector<engine::FrameOutputRequest> frameRequests;
    // Both kinds of output go through one parser; the kind travels along to pick the flag name for
    // the error message. Screenshot requests are queued ahead of scene dumps.
    for (auto [kind, outputArgs] : {std::pair{engine::FrameOutputRequest::Kind::Screenshot, &options.screenshots},
                               std::pair{engine::FrameOutputRequest::Kind::SceneDump, &options.sceneDumps}}) {
        for (const std::string& outputArg : *outputArgs) {
            std::string error;
            auto request = engine::ParseFrameOutput(kind, outputArg, error);
            if (!request) {
                engine::log::Error(
                    std::string("hallhost: ") +
                    (kind == engine::FrameOutputRequest::Kind::Screenshot ? "--screenshot" : "--dump-scene") +
                    ": " + error);
                return kExitUsage;
            }
            frameRequests.push_back(std::move(*request));
        }
    }
    // ParseHostOptions sets width and height together. The size is applied before the engine and
    // the window are created.
    if (options.screenWidth && options.screenHeight)
        engine::Screen::SetResolution(*options.screenWidth, *options.screenHeight);

    // Locals are destroyed in reverse order, so the engine, declared first, outlives the input
    // system, audio, window, recorders and player that are constructed with it. Keep new users of
    // the engine below this line.
    engine::Engine engine;
    engine::InputSystem input(engine);
    // Held in an optional so that it can be ended explicitly after Engine::Shutdown instead of at
    // the end of the function.
    std::optional<AudioSession> audio(std::in_place, engine, options.audio);
    std::unique_ptr<engine::Window> window;
    if (options.window) {
        try {
            window = std::make_unique<engine::Window>(engine, input, "hallhost");
        } catch (const engine::WindowError& e) {
            engine::log::Error(std::string("hallhost: --window: ") + e.what());
            return kExitFailure;
        }
    }
    std::optional<engine::FrameOutputs> frameOutputs;
    if (!frameRequests.empty())
        frameOutputs.emplace(engine, std::move(frameRequests));
    std::optional<engine::InputScriptPlayer> player;
    if (options.inputScript)
        player.emplace(engine, input, std::move(inputEvents));
    // The update driver sets the frame rate at its creation; the host's configured rate wins.
    UpdateOptions update;
    update.frameRate = settings.targetFrameRate;
    update.downloadLanes = settings.updateParallel;
    // The keys are moved out here, so releaseKeys must not be read after this point.
    update.releaseKeys = std::move(releaseKeys);
    auto plan = MakeHostStartupPlan(std::move(update));
    // Registration comes before LoadScene, so the host's components are known by the time the
    // first scene is loaded.
    RegisterHostComponents(engine.Registry(), plan);

    // A script error while the scripts start ends the run with the script-error code; the message
    // and traceback are already on the error log.
    int exitCode = kExitClean;
    const bool strict = options.strict;
    SetScriptFailureHandler([&exitCode, strict](const ScriptFailure& failure) {
        // An error in a later callback ends the run only with --strict; otherwise the exit code
        // stays clean and the loop goes on. Errors during the start count either way.
        if (failure.duringStart || strict) {
            exitCode = kExitScriptError;
            engine::Application::Quit();
        }
    });
    Print::InitOnLog();
    TerminalProgress::Options progressOptions;
    // Anything other than "always" or "never" means Auto.
    progressOptions.mode = options.progress == "always"  ? ProgressMode::Always
                           : options.progress == "never" ? ProgressMode::Never
                                                         : ProgressMode::Auto;
    progressOptions.retriesOnFailure = options.retryOnFailure;
    // These two are opposites: exactly one of textLog and json is true for a given log format.
    progressOptions.textLog = settings.logFormat != "json";
    progressOptions.json = settings.logFormat == "json";
    TerminalProgress progress(engine, progressOptions);

    const std::string scene = options.firstScene.empty() ? "Start" : options.firstScene;
    if (!engine.Scenes().LoadScene(scene)) {
        engine::log::Error("hallhost: cannot load the first scene \"" + scene + "\" from " +
                           engine.Scenes().ScenesDirectory().string());
        return kExitFailure;
    }
    // Dead ends of the update end the run as a failure: nothing more can happen without a person.
    // A headless run cannot press the failure box's button unless its input script does; in a window
    // a person can.
    const bool canPressRetry = options.inputScript.has_value() || options.window;
    // Runs at the end of each frame and shares the exit code by reference.
    const int outcomeHook = engine.AddFrameHook(engine::FramePhase::FrameEnd, [&] {
        // Once an outcome is recorded the hook does nothing more, so an earlier code such as
        // kExitScriptError is kept and the message is logged once.
        if (exitCode != kExitClean)
            return;
        GameManager* gm = GameManager::instance();
        // The manager may not exist yet in early frames, so a null instance just means nothing to
        // report.
        if (gm && !gm->StoppedReason().empty()) {
            engine::log::Error("hallhost: the update stopped (" + gm->StoppedReason() +
                               "); the scripts never started");
            exitCode = kExitFailure;
            // All three conditions are needed: the retries are used up, the failure box is up, and
            // neither a window nor an input script could press its button. With either of those
            // the run keeps waiting.
            engine::Application::Quit();
        } else if (progress.FailedForGood() && progress.FailureShowing() && !canPressRetry) {
            engine::log::Error("hallhost: the update failed and no retry is left; the scripts never started");
            exitCode = kExitFailure;
            engine::Application::Quit();
        }
    });
    bool started = false;
    // Without --exit-when-started no hook is added, and -1 marks that for the removal below.
    const int startedHook =
        !options.exitWhenStarted ? -1 : engine.AddFrameHook(engine::FramePhase::FrameEnd, [&started] {
            GameManager* game = GameManager::instance();
            // The started flag keeps the message and the quit to a single time, should another
            // frame end before the loop stops.
            if (!started && game && game->BootstrapCount() > 0) {
                started = true;
                engine::log::Info("hallhost: the scripts started; exiting");
                engine::Application::Quit();
            }
        });
    // --frames and --run-for accept positive numbers only, so 0 here can only mean that no limit
    // was given.
    engine.Run(options.frames.value_or(0), options.runForSeconds.value_or(0));
    // The hooks capture locals by reference, so they are taken out before those locals go. The
    // frame outputs finish after this, while the scene still exists; Finish is called whatever the
    // exit code, but its failure replaces only a clean one.
    engine.RemoveFrameHook(outcomeHook);
    if (startedHook >= 0)
        engine.RemoveFrameHook(startedHook);
    // Screenshots and dumps of the last frame show the scene as the run left it.
    if (frameOutputs && !frameOutputs->Finish() && exitCode == kExitClean)
        exitCode = kExitFailure;
    // Stopped by --frames, --run-for or a signal while the failure box was showing: the update failed.
    if (exitCode == kExitClean && progress.FailureShowing())
        exitCode = kExitFailure;
    // Covers a run that ended for another reason first: --exit-when-started with --frames 10
    // returns 1 if the scripts have not started by then.
    if (options.exitWhenStarted && !started && exitCode == kExitClean) {
        engine::log::Error("hallhost: the scripts did not start");
        exitCode = kExitFailure;
    }
    // The engine shuts down while audio and player still exist, and they are released right after
    // it. Print stays available until then, so output produced during the shutdown can still pass
    // through it.
    engine.Shutdown();
    audio.reset();
    player.reset();
    Print::Shutdown();
    // The handler refers to this function's exitCode and must not outlive it.
    SetScriptFailureHandler(nullptr);
    return exitCode;
}

} // namespace hall
