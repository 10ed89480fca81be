/*
 * Gives script tests an engine whose time moves only when a test asks for it. The constructor
 * points the data path at a temporary folder named after the process, starts collecting log lines
 * and creates the host object. A test then installs or writes its scripts and calls Create, and
 * from there Lua and ScriptState reach that manager's state. Frames steps the clock and the engine
 * together, and Lines and LinesOf read back what was logged. The destructor puts the process-wide
 * settings back.
 */
#pragma once
// A headless engine with a manager host object, a data directory of its own holding a scenario's
// scripts, and a LuaManager registered with the facade. Engine log lines are collected.

#include "binding/Binding.h"
#include "core/AppConst.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "support/ScriptRunner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace scripttest {

namespace fs = std::filesystem;

struct LogLine {
    engine::LogType type;
    std::string message;
    std::string stackTrace;
};

class ScriptHostTest : public testsupport::ScriptRunner<> {
protected:
    ScriptHostTest() {
        // Short: the runtime shortens long chunk names in its messages, and tests compare them.
        root = fs::temp_directory_path() / ("h8s-" + std::to_string(::getpid()));
        // Tests in one process share this path, so leftovers of an earlier run must go before new
        // scripts are installed.
        fs::remove_all(root);
        engine::Application::SetPersistentDataPath(root.string());
        hall::AppConst::AppName = "ScriptTest";
        luaDir = hall::Util::DataPath() + "lua";
        fs::create_directories(luaDir);
        engine::log::SetStderrEnabled(false);
        // The views are copied into strings because the collected lines are kept after the
        // callback returns.
        m_logId = engine::log::AddCallback(
            [this](std::string_view message, std::string_view trace, engine::LogType type) {
                std::lock_guard lock(m_logMutex);
                m_lines.push_back({type, std::string(message), std::string(trace)});
            });
        host = engine.CreateGameObject("GameManager");
    }

    // This body runs before the members are destroyed. The callback has to go here: m_lines and
    // m_logMutex are declared after the engine and so die before it, and a line logged during
    // engine teardown would reach dead objects.
    ~ScriptHostTest() override {
        hall::SetScriptFailureHandler({});
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
        engine::Application::SetPersistentDataPath("");
        // With an error code the removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /// Copies tests/script/fixtures/<scenario>/ into the data directory's lua folder.
    void Install(const std::string& scenario) {
        fs::copy(fs::path(HALL_TEST_DIR) / "fixtures" / scenario, luaDir,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void WriteScript(const std::string& relative, const std::string& text) {
        fs::path path = fs::path(luaDir) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    /// Adds the LuaManager (its creation step runs) and registers it as "LuaManager".
    hall::LuaManager* Create() { return Create(hall::DefaultScriptModules()); }
    hall::LuaManager* Create(hall::ScriptModules modules) {
        manager = host->AddComponent<hall::LuaManager>(std::move(modules));
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, manager);
        return manager;
    }

    // Dereferences the manager and its state, so Create must have run and the manager must still
    // be open.
    binding::State& Lua() { return *manager->lua(); }
    binding::State& ScriptState() override { return Lua(); }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            // Each frame is 20 ms, so Frames(50) covers one second of engine time.
            m_clock->Advance(1.0 / 50);
            engine.RunFrame();
        }
    }

    // Returns a copy taken under the lock, so callers can loop over it while more lines arrive.
    std::vector<LogLine> Lines() {
        std::lock_guard lock(m_logMutex);
        return m_lines;
    }
    std::vector<LogLine> LinesOf(engine::LogType type, const std::string& part) {
        std::vector<LogLine> found;
        for (const LogLine& line : Lines())
            if (line.type == type && line.message.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

    fs::path root;
    std::string luaDir;
    // The engine owns the clock through its unique_ptr; this pointer is kept only to advance it.
    // It must stay declared before the engine, whose initialiser reads it.
    engine::ManualClock* m_clock = new engine::ManualClock();
    engine::Engine engine{std::unique_ptr<engine::Clock>(m_clock)};
    engine::GameObject* host = nullptr;
    hall::LuaManager* manager = nullptr;

private:
    int m_logId = 0;
    std::mutex m_logMutex;
    std::vector<LogLine> m_lines;
};

} // namespace scripttest
