/*
 * Gives each test a fresh engine whose time moves only when the test says so, with scripts able to
 * reach the presentation code. The constructor clears process-wide state, builds the engine,
 * registers the component types, then creates the event system, canvas and Lua manager, and runs
 * one frame. Tests create objects with Make and step time with Frame or Frames. The destructor
 * undoes the setup and clears the shared state again, so that nothing carries over into the next
 * test.
 */
#pragma once
// An engine on a manual clock with an input system, an event system over a screen-space canvas, the
// UI, behaviour and presentation components registered, and a LuaManager whose runtime holds the
// engine types, LuaBehaviour, the presentation classes and the Util forwarders.

#include "binding/Binding.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/graphics/RenderTexture.h"
#include "engine/graphics/Shader.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRegistration.h"
#include "presentation/RegisterPresentation.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "script/enginetypes/EngineTypes.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace presentationtest {

// Puts the engine types ahead of the default classes and appends the other three behind them. Keep
// that order when adding a module that builds on types opened by another.
inline hall::ScriptModules PresentationModules() {
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes);
    modules.classes.push_back(&hall::OpenLuaBehaviour);
    modules.classes.push_back(&hall::OpenPresentation);
    modules.classes.push_back(&hall::OpenUtilPresentation);
    return modules;
}

class PresentationFixture : public testsupport::ScriptRunner<> {
protected:
    PresentationFixture() {
        // A static flag, so it outlives the fixture; the destructor sets it back to false for
        // other tests in the same process.
        hall::LuaBehaviour::initialize = true;
        engine::Shader::ResetGlobals();
        engine::RenderTexturePool::Instance().Clear();
        auto clock = std::make_unique<engine::ManualClock>(10.0);
        // The raw pointer is taken before the clock moves into the engine, which owns it from then
        // on. It is valid only as long as m_engine is.
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_input = std::make_unique<engine::InputSystem>(*m_engine);
        // The component types have to be registered before a scene or prefab document names them,
        // since documents refer to them by string.
        engine::RegisterUiComponents(m_engine->Registry());
        hall::RegisterBehaviourComponents(m_engine->Registry());
        hall::RegisterPresentationComponents(m_engine->Registry());
        m_engine->CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
        canvas = m_engine->CreateGameObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::RectTransform>();
        engine::GameObject* host = m_engine->CreateGameObject("GameManager");
        m_engine->Scenes().DontDestroyOnLoad(host); // scene documents replace the active scene
        manager = host->AddComponent<hall::LuaManager>(PresentationModules());
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, manager);
        lua = manager->lua();
        Frame(); // the first frame has no frame time; tests start from the second
    }
    ~PresentationFixture() override {
        // The facade outlives the fixture, so the manager is taken out before the engine destroys
        // it; otherwise the facade would keep a dangling pointer. The input system was built on
        // the engine and goes before it. A test may have reset m_engine already, in which case the
        // reset here does nothing.
        hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Lua);
        m_input.reset();
        m_engine.reset();
        hall::LuaBehaviour::initialize = false;
        engine::Shader::ResetGlobals();
        engine::RenderTexturePool::Instance().Clear();
        engine::Application::ResetToDefaults();
    }

    binding::State& ScriptState() override { return *lua; }

    void Frame(double step = 1.0 / 60.0) {
        // The clock moves first, so the frame that follows sees this step as its frame time.
        m_clock->Advance(step);
        m_engine->RunFrame();
    }
    void Frames(int n, double step) {
        for (int i = 0; i < n; ++i)
            Frame(step);
    }
    // Sets the local position while the object has no parent. A later SetParent with false keeps
    // those local values, so they then count from the new parent.
    engine::GameObject* Make(const std::string& name, glm::vec3 at = glm::vec3(0.0f)) {
        engine::GameObject* go = m_engine->CreateGameObject(name);
        go->transform()->SetLocalPosition(at);
        return go;
    }

    // Being a member, it starts capturing before the constructor body runs, so messages from the
    // setup are counted too.
    testsupport::LogCapture log;
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::InputSystem> m_input;
    engine::GameObject* canvas = nullptr;
    hall::LuaManager* manager = nullptr;
    binding::State* lua = nullptr;
};

inline void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace presentationtest
