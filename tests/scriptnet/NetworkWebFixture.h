#pragma once
// NetworkManager with a script runtime on an engine whose frames the test runs, and the development
// HTTP server on loopback serving a scratch folder.

#include "binding/Binding.h"
#include "core/AppConst.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/Print.h"
#include "core/Util.h"
#include "device/DeviceCalls.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/assets/Texture2D.h"
#include "hallserve/TestHttpServer.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/enginetypes/EngineTypes.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptNetModules.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"
#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace scriptnettest {

/// A blank PNG image of the given size, as a server or the device would hand it over.
inline std::string PngBytes(int width, int height) {
    const std::vector<std::uint8_t> png = engine::Texture2D(width, height).EncodeToPNG();
    return std::string(png.begin(), png.end());
}

class NetworkWebTest : public testsupport::ScriptRunner<> {
protected:
    void SetUp() override {
        engine::Application::SetPersistentDataPath((m_data.Path() / "root").string());
        hall::AppConst::AppName = "WebTest";
        hall::Print::EnableLog = true; // the host log of the transfers' failure lines
        auto clock = std::make_unique<engine::ManualClock>();
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_host = m_engine->CreateGameObject("GameManager");
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.insert(modules.classes.begin(), hall::OpenEngineTypes);
        modules.classes.push_back(hall::OpenNetworkManager);
        modules.classes.push_back(hall::OpenAssetTypes);
        m_lua = m_host->AddComponent<hall::LuaManager>(std::move(modules));
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, m_lua);
        m_net = m_host->AddComponent<hall::NetworkManager>();
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Network, m_net);
        m_device = std::make_shared<hall::HeadlessDeviceCalls>();
        hall::SetDeviceCalls(m_device);
        Run("net = LuaFramework.NetworkManager.instance; seen = {}\n"
            "function record(...) seen[#seen + 1] = table.concat({...}, ',') end");
    }
    void TearDown() override {
        hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Network);
        hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Lua);
        m_engine.reset();
        hall::SetDeviceCalls(nullptr);
        engine::PlayerPrefs::Close();
        engine::Application::SetPersistentDataPath("");
        engine::Application::ClearQuitRequest();
        hall::Print::EnableLog = false;
    }

    binding::State& ScriptState() override { return *m_lua->lua(); }
    /// The script's record of callbacks, oldest first.
    std::vector<std::string> Seen() {
        std::vector<std::string> seen;
        const int count = static_cast<int>(Number("#seen"));
        for (int i = 1; i <= count; ++i)
            seen.push_back(Text("seen[" + std::to_string(i) + "]"));
        return seen;
    }

    void Frame() {
        m_clock->Advance(1.0 / 60);
        m_engine->RunFrame();
    }
    /// Runs frames until `done` holds; the limit is a safety net for a broken build.
    bool FramesUntil(const std::function<bool()>& done) {
        return testsupport::StepUntil([&] { Frame(); }, done, std::chrono::seconds(20));
    }

    /// A file below the data directory.
    void WriteData(const std::string& relative, const std::string& bytes) {
        testsupport::WriteFile(std::filesystem::path(hall::Util::DataPath()) / relative, bytes);
    }

    testsupport::LogCapture m_log;
    testsupport::ScratchFolder m_data;
    testsupport::ScratchFolder m_served;
    std::unique_ptr<engine::Engine> m_engine;
    engine::ManualClock* m_clock = nullptr;
    engine::GameObject* m_host = nullptr;
    hall::LuaManager* m_lua = nullptr;
    hall::NetworkManager* m_net = nullptr;
    std::shared_ptr<hall::HeadlessDeviceCalls> m_device;
};

} // namespace scriptnettest
