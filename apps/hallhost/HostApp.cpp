#include "HostApp.h"

#include "HostStartup.h"
#include "TerminalProgress.h"
#include "core/AppConst.h"
#include "core/HostSettings.h"
#include "core/Print.h"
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
#include "engine/window/Window.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/ServerNetShared.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/servernet/ServerNetScript.h"
#include "update/GameManager.h"

#include <csignal>
#include <filesystem>
#include <iostream>

namespace hall {

namespace {

void OnSignal(int) {
    engine::Application::Quit();
}

HostSettings LoadSettings(const HostOptions& options) {
    HostSettings settings =
        options.configFile ? LoadHostSettings(*options.configFile) : DefaultHostSettings();
    if (options.contentDir)
        settings.contentDir = *options.contentDir;
    if (options.dataRoot)
        settings.dataRoot = *options.dataRoot;
    if (!options.servers.empty())
        settings.resourceServers = options.servers;
    if (options.platform)
        settings.platform = *options.platform;
    if (options.fps)
        settings.targetFrameRate = *options.fps;
    if (options.logFormat)
        settings.logFormat = *options.logFormat;
    return settings;
}

void ApplyToEngine(const HostSettings& settings) {
    engine::log::SetFormat(settings.logFormat == "json" ? engine::LogFormat::Json : engine::LogFormat::Text);
    if (auto platform = engine::Application::ParsePlatform(settings.platform))
        engine::Application::SetPlatform(*platform);
    engine::Application::SetDataPath(std::filesystem::absolute(settings.contentDir.empty()
                                                                   ? std::filesystem::current_path()
                                                                   : settings.contentDir)
                                         .lexically_normal()
                                         .string());
    if (!settings.dataRoot.empty())
        engine::Application::SetPersistentDataPath(std::filesystem::absolute(settings.dataRoot).string());
    engine::Application::SetTargetFrameRate(settings.targetFrameRate);
    // The writable root holds the log file and the data directory; a fresh machine has none yet.
    std::error_code ec;
    std::filesystem::create_directories(engine::Application::PersistentDataPath(), ec);
    if (ec)
        engine::log::Error("hallhost: cannot create the data root " +
                           engine::Application::PersistentDataPath() + ": " + ec.message());
    AppConst::ApplySettings(settings, engine::Application::PersistentDataPath());
}

} // namespace

int RunHost(const HostOptions& options) {
    HostSettings settings;
    try {
        settings = LoadSettings(options);
    } catch (const SettingsError& e) {
        std::cerr << "hallhost: " << e.what() << "\n";
        return kExitUsage;
    }
    ApplyToEngine(settings);
    if (options.noUpdate)
        AppConst::UpdateMode = false;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    std::shared_ptr<const CipherProfile> cipher;
    try {
        cipher = CipherProfile::LoadShared(settings.cipherProfile);
    } catch (const std::exception& e) {
        std::cerr << "hallhost: " << e.what() << "\n";
        return kExitFailure;
    }
    ServerNetShared::Process()->SetCipherProfile(cipher);
    ServerNetShared::Process()->SetSocketTimeout(std::chrono::milliseconds(settings.socketTimeoutMs));
    NetworkManager::SetCipherProfile(cipher);
    InstallServerNetScriptDispatch();

    std::vector<engine::InputScriptEvent> inputEvents;
    if (options.inputScript) {
        engine::InputScriptParseResult parsed = engine::LoadInputScript(*options.inputScript);
        if (!parsed.Ok()) {
            for (const std::string& error : parsed.errors)
                std::cerr << "hallhost: " << error << "\n";
            return kExitUsage;
        }
        inputEvents = std::move(parsed.events);
    }

    std::vector<engine::FrameOutputRequest> frameRequests;
    for (auto [kind, specs] : {std::pair{engine::FrameOutputRequest::Kind::Screenshot, &options.screenshots},
                               std::pair{engine::FrameOutputRequest::Kind::SceneDump, &options.sceneDumps}}) {
        for (const std::string& spec : *specs) {
            std::string error;
            auto request = engine::ParseFrameOutput(kind, spec, error);
            if (!request) {
                std::cerr << "hallhost: "
                          << (kind == engine::FrameOutputRequest::Kind::Screenshot ? "--screenshot"
                                                                                   : "--dump-scene")
                          << ": " << error << "\n";
                return kExitUsage;
            }
            frameRequests.push_back(std::move(*request));
        }
    }
    if (options.screenWidth && options.screenHeight)
        engine::Screen::SetResolution(*options.screenWidth, *options.screenHeight);

    engine::Engine engine;
    engine::InputSystem input(engine);
    std::unique_ptr<engine::Window> window;
    if (options.window) {
        try {
            window = std::make_unique<engine::Window>(engine, input, "hallhost");
        } catch (const engine::WindowError& e) {
            std::cerr << "hallhost: --window: " << e.what() << "\n";
            return kExitFailure;
        }
    }
    std::optional<engine::FrameOutputs> frameOutputs;
    if (!frameRequests.empty())
        frameOutputs.emplace(engine, std::move(frameRequests));
    std::optional<engine::InputScriptPlayer> player;
    if (options.inputScript)
        player.emplace(engine, input, std::move(inputEvents));
    auto plan = MakeHostStartupPlan();
    RegisterHostComponents(engine.Registry(), plan);

    // A script error while the scripts start ends the run with the script-error code; the message
    // and traceback are already on the error log.
    int exitCode = kExitClean;
    SetScriptFailureHandler([&exitCode](const ScriptFailure& failure) {
        if (failure.duringStart) {
            exitCode = kExitScriptError;
            engine::Application::Quit();
        }
    });
    Print::InitOnLog();
    // The update driver sets the frame rate at its creation; the host's configured rate wins.
    GameManager::SetFrameRateOnCreate(settings.targetFrameRate);
    TerminalProgress::Options progressOptions;
    progressOptions.mode = options.progress == "always"  ? ProgressMode::Always
                           : options.progress == "never" ? ProgressMode::Never
                                                         : ProgressMode::Auto;
    progressOptions.retriesOnFailure = options.retryOnFailure;
    progressOptions.textLog = settings.logFormat != "json";
    TerminalProgress progress(engine, progressOptions);

    const std::string scene = options.firstScene.empty() ? "Start" : options.firstScene;
    if (!engine.Scenes().LoadScene(scene)) {
        engine::log::Error("hallhost: cannot load the first scene \"" + scene + "\" from " +
                           engine.Scenes().ScenesDirectory().string());
        return kExitFailure;
    }
    engine.Run(options.frames.value_or(0), options.runForSeconds.value_or(0));
    // Screenshots and dumps of the last frame show the scene as the run left it.
    if (frameOutputs && !frameOutputs->Finish() && exitCode == kExitClean)
        exitCode = kExitFailure;
    engine.Shutdown();
    player.reset();
    Print::Shutdown();
    SetScriptFailureHandler(nullptr);
    return exitCode;
}

} // namespace hall
