#include "HostApp.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include "HostStartup.h"
#include "core/AppConst.h"
#include "core/HostSettings.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

namespace hall {

namespace {

void OnSignal(int) { engine::Application::Quit(); }

HostSettings LoadSettings(const HostOptions& options) {
    HostSettings settings = options.configFile ? LoadHostSettings(*options.configFile) : DefaultHostSettings();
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
    engine::Application::SetDataPath(
        std::filesystem::absolute(settings.contentDir.empty() ? std::filesystem::current_path() : settings.contentDir)
            .lexically_normal()
            .string());
    if (!settings.dataRoot.empty())
        engine::Application::SetPersistentDataPath(std::filesystem::absolute(settings.dataRoot).string());
    engine::Application::SetTargetFrameRate(settings.targetFrameRate);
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

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    engine::Engine engine;
    auto plan = MakeHostStartupPlan();
    RegisterHostComponents(engine.Registry(), plan);

    const std::string scene = options.firstScene.empty() ? "Start" : options.firstScene;
    if (!engine.Scenes().LoadScene(scene)) {
        engine::log::Error("hallhost: cannot load the first scene \"" + scene + "\" from " +
                           engine.Scenes().ScenesDirectory().string());
        return kExitFailure;
    }
    engine.Run(options.frames.value_or(0), options.runForSeconds.value_or(0));
    engine.Shutdown();
    return kExitClean;
}

} // namespace hall
