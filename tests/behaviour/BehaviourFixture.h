#pragma once
// A headless engine with input, the UI and behaviour components registered, an event system, and a
// LuaManager whose runtime holds the engine types, the listeners and LuaBehaviour. Scenes and scripts
// come from fixtures/ beside this file; every script call made through a "note" is recorded in the
// script table `calls`, which the tests read back.

#include "binding/Binding.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UiRegistration.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "script/enginetypes/EngineTypes.h"
#include "script/listeners/RegisterListeners.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace behaviourtest {

inline std::string FixtureText(const std::string& name) {
    std::ifstream in(std::filesystem::path(HALL_TEST_DIR) / "fixtures" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The host's module order: the engine types first, so derived classes name their bases; the asset
/// classes of the resources library after them (they keep the engine's Object and Prefab).
inline hall::ScriptModules BehaviourModules() {
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes);
    modules.classes.push_back(&hall::OpenListeners);
    modules.classes.push_back(&hall::OpenLuaBehaviour);
    modules.classes.push_back(&hall::OpenResourceManager);
    return modules;
}

class BehaviourFixture : public testsupport::ScriptRunner<> {
protected:
    BehaviourFixture() {
        hall::LuaBehaviour::initialize = false;
        auto clock = std::make_unique<engine::ManualClock>(10.0);
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_input = std::make_unique<engine::InputSystem>(*m_engine);
        engine::RegisterUiComponents(m_engine->Registry());
        hall::RegisterListenerComponents(m_engine->Registry());
        hall::RegisterBehaviourComponents(m_engine->Registry());
        engine::GameObject* host = m_engine->CreateGameObject("GameManager");
        m_engine->Scenes().DontDestroyOnLoad(host); // scene fixtures replace the active scene
        manager = host->AddComponent<hall::LuaManager>(BehaviourModules());
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, manager);
        lua = manager->lua();
        Run(FixtureText("record.lua"));
    }
    ~BehaviourFixture() override {
        hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Lua);
        m_input.reset();
        m_engine.reset();
        hall::LuaBehaviour::initialize = false;
        engine::Application::ResetToDefaults();
    }

    binding::State& ScriptState() override { return *lua; }

    /// Loads fixtures/<name>.json as the active scene.
    void LoadScene(const std::string& name) {
        ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument(
            name, nlohmann::json::parse(FixtureText(name + ".json")), name + ".json"));
    }

    /// Every note the scripts made, in order.
    std::vector<std::string> Calls() {
        binding::Values n = Run("return #calls");
        std::vector<std::string> out;
        for (int i = 1; i <= static_cast<int>(n.at(0).AsNumber()); ++i)
            out.push_back(Run("return calls[" + std::to_string(i) + "]").at(0).AsString());
        return out;
    }
    void ClearCalls() { Run("calls = {}"); }

    void Frame(double step = 1.0 / 60.0) {
        m_clock->Advance(step);
        m_engine->RunFrame();
    }
    /// A press and release at p through the input system and the event system.
    void Click(glm::vec2 p) {
        m_input->MouseMove(p);
        m_input->MouseButtonDown(0);
        m_input->MouseButtonUp(0);
        Frame();
        Frame();
    }

    engine::GameObject* Find(const std::string& path) { return engine::GameObject::Find(path); }

    testsupport::LogCapture log;
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::InputSystem> m_input;
    hall::LuaManager* manager = nullptr;
    binding::State* lua = nullptr;
};

} // namespace behaviourtest
