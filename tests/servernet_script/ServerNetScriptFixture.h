/*
 * Drives script networking tests frame by frame on a manual clock. Receive loops queue incoming
 * messages in the connection manager while the test waits, and Frame() runs the engine, which
 * hands the queued messages to the Lua functions that a test defined with Run(). The connection
 * manager and the AppConst switches are process-wide, so SetUp and TearDown reset them around each
 * test. Tests that need a peer call StartServer first and then Connect or a script send.
 */
#pragma once
// A headless engine with a LuaManager (the host's classes, ByteBuffer and the ServerNet
// registrations), the process-wide connection manager with the script dispatch installed, a ServerNet
// component, a loopback game server and a log capture.

#include "binding/Binding.h"
#include "core/AppConst.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/ServerNet.h"
#include "gamenet/ServerNetShared.h"
#include "hallserve/GameServer.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/servernet/ServerNetScript.h"
#include "support/ScriptRunner.h"
#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servernettest {

using namespace std::chrono_literals;

/// Safety net for socket events; tests normally pass far sooner.
inline constexpr std::chrono::milliseconds kPatience = 5s;

inline bool WaitUntil(const std::function<bool()>& condition) {
    return testsupport::WaitFor(condition, kPatience);
}

struct LogLine {
    engine::LogType type;
    std::string message;
    std::string stackTrace;
};

inline hall::ScriptModules ServerNetScriptModules() {
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.push_back(hall::OpenByteBuffer);
    modules.classes.push_back(hall::OpenServerNet);
    modules.classes.push_back(hall::OpenUtilServerNet);
    return modules;
}

class ServerNetScriptTest : public testsupport::ScriptRunner<> {
protected:
    void SetUp() override {
        engine::log::SetStderrEnabled(false);
        // Lines can be logged while the test thread reads them, hence the mutex. The views are
        // copied because they need not outlive the call.
        m_logId = engine::log::AddCallback(
            [this](std::string_view message, std::string_view trace, engine::LogType type) {
                std::lock_guard lock(m_logMutex);
                m_lines.push_back({type, std::string(message), std::string(trace)});
            });
        // The engine takes ownership of the clock, so the raw pointer is fetched before the move
        // and is valid only until m_engine is reset.
        auto clock = std::make_unique<engine::ManualClock>(1000.0);
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        engine::GameObject* host = m_engine->CreateGameObject("GameManager");
        m_manager = host->AddComponent<hall::LuaManager>(ServerNetScriptModules());
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, m_manager);
        ASSERT_NE(m_manager->lua(), nullptr);

        // This object outlives the fixture, so its settings are applied afresh instead of being
        // assumed from the previous test.
        m_net = hall::ServerNetShared::Process();
        m_net->SetMessageOne(false);
        m_net->SetCipherProfile(Profile());
        m_net->OnException();
        hall::InstallServerNetScriptDispatch();
        m_object = m_engine->CreateGameObject("NetRoot");
        m_serverNet = m_object->AddComponent<hall::ServerNet>();
        Frame(0); // Start installs the per-packet callback
    }

    void TearDown() override {
        // The log callback is still registered here, so lines logged during shutdown are captured.
        // The raw pointers into the engine, such as m_clock and m_manager, must not be used after
        // this.
        m_engine.reset(); // ServerNet.OnDestroy: DisconnectAll
        m_net->DisconnectAll();
        // The loops must end before the next test reuses the same manager. EXPECT lets the
        // remaining cleanup run even when the wait times out.
        EXPECT_TRUE(m_net->WaitForLoops(kPatience)) << "a receive loop did not end";
        m_net->SetScriptDispatch(nullptr);
        if (m_server)
            m_server->Stop();
        hall::AppConst::UseSocketTimeoutDetect = false;
        hall::AppConst::UseApplicationPause = false;
        engine::Application::ResetToDefaults();
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
    }

    // Loaded once per process and given to both the client and the server, since the two ends must
    // agree on the cipher.
    static std::shared_ptr<const hall::CipherProfile> Profile() {
        static const auto profile =
            hall::CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
        return profile;
    }

    /// Starts the game server and points connections 1 and 2 at it.
    void StartServer() {
        hall::GameServer::Options options;
        options.profile = Profile();
        options.log = [](const std::string&) {};
        m_server = std::make_unique<hall::GameServer>(std::move(options));
        m_server->Start();
        // The port is read after Start, and both indices share it.
        m_net->SetServerIp("127.0.0.1", m_server->Port(), 1);
        m_net->SetServerIp("127.0.0.1", m_server->Port(), 2);
    }

    /// Connects idx with one echoed message and drops the echo, so later messages dispatch in order.
    void Connect(int idx) {
        // Comparing with the earlier size keeps messages already queued from ending the wait. No
        // frame runs before Clear, so the echo does not use up the special main 10001 given to the
        // first dispatched message.
        const std::size_t before = m_net->Requests().Size();
        ASSERT_TRUE(m_net->SendMessg(hall::gamefamily::kEcho, 1, {}, idx));
        ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() > before; }));
        m_net->Requests().Clear();
    }

    // Time moves before the frame runs, so the frame sees the new time; Frame(0) runs one without
    // any time passing.
    void Frame(double seconds = 1.0 / 60.0) {
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }

    binding::State& Lua() { return *m_manager->lua(); }
    binding::State& ScriptState() override { return Lua(); }

    // Returns copies taken under the lock, so the caller can inspect them while logging goes on.
    std::vector<LogLine> LinesOf(engine::LogType type, const std::string& part) {
        std::lock_guard lock(m_logMutex);
        std::vector<LogLine> found;
        for (const LogLine& line : m_lines)
            if (line.type == type && line.message.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    hall::LuaManager* m_manager = nullptr;
    std::shared_ptr<hall::ServerNetShared> m_net;
    engine::GameObject* m_object = nullptr;
    hall::ServerNet* m_serverNet = nullptr;
    std::unique_ptr<hall::GameServer> m_server;

private:
    int m_logId = 0;
    std::mutex m_logMutex;
    std::vector<LogLine> m_lines;
};

} // namespace servernettest
