/*
 * Builds the Lua runtime, starts the scripts and tears everything down again. Awake creates the
 * loader and the runtime and registers the modules kept by the constructor; InitStart then runs
 * the scripts and adds the frame-driving component. Both failure paths in Awake end in Close, so a
 * null m_lua is the shared sign for "no runtime", and the entry points test it before use.
 * LuaManagerStep puts such a manager on the host object during start-up.
 */
#include "script/LuaManager.h"

#include "binding/Error.h"
#include "binding/Function.h"
#include "core/ManagerName.h"
#include "core/Util.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/NativeLibraries.h"
#include "script/ScriptErrors.h"
#include "script/ScriptPrint.h"

#include <stdexcept>

namespace hall {

LuaManager::LuaManager() : LuaManager(DefaultScriptModules()) {}

LuaManager::LuaManager(ScriptModules modules) : m_modules(std::move(modules)) {}

LuaManager::~LuaManager() {
    Close();
}

void LuaManager::Awake() {
    try {
        // The loader exists before the runtime and is dropped after it, so wherever m_lua is set
        // m_loader is set too; InitStart relies on this.
        m_loader = std::make_unique<LuaLoader>();
        binding::State::Options options;
        options.afterClose = binding::AfterClose::Ignore; // late callers after Close do nothing
        m_lua = std::make_unique<binding::State>(options);
        OpenNativeLibraries(*m_lua);
        m_lua->RefuseByteCode();
        RoutePrintToLog(*m_lua);
        // Openers run in list order, and delegates come after all classes, because an opener may
        // need classes registered before it.
        for (const ScriptOpener& open : m_modules.classes)
            open(*m_lua);
        for (const ScriptOpener& open : m_modules.delegates)
            open(*m_lua);
        // Scripts come only from the data directory, where the hot update put them.
        m_loader->Attach(*m_lua);
        m_loader->AddSearchPath(Util::DataPath() + "lua");
    } catch (const binding::ScriptError& e) {
        // The true flag reports this as a start failure. Close then removes whatever was half
        // built, and a later InitStart answers Closed.
        ReportScriptError(e, "LuaManager", true);
        Close();
    } catch (const std::exception& e) {
        engine::log::Error(std::string("LuaManager: cannot create the Lua runtime: ") + e.what());
        Close();
    }
}

void LuaManager::OnDestroy() {
    Close();
}

LuaManager::StartResult LuaManager::InitStart() {
    if (!m_lua || !m_lua->IsOpen())
        return StartResult::Closed;
    try {
        // The bundles must be registered before DoFile below, which reads "Main.lua" through the
        // loader.
        if (m_loader->BundleMode())
            m_loader->AddScriptBundles();
        for (const ScriptOpener& open : m_modules.atStart)
            open(*m_lua);
        m_lua->Start();
        m_lua->DoFile("Main.lua");
        // Looked up only after the file has run, since running it is what defines the global Main.
        binding::FunctionRef main = m_lua->GetFunction("Main");
        if (!main) {
            engine::log::Error(
                "LuaManager.InitStart: \"Main.lua\" defines no function Main; the scripts were not started");
            return StartResult::MainMissing;
        }
        main.Call();
        main.Release();
    } catch (const binding::ScriptError& e) {
        ReportScriptError(e, "Main.lua", true);
        return StartResult::ScriptError;
    } catch (const std::exception& e) {
        engine::log::Error(std::string("LuaManager.InitStart: the scripts were not started: ") + e.what());
        return StartResult::ScriptError;
    }
    // Main has run arbitrary code by now; if that led to Close, m_lua is null and must not be
    // dereferenced for the beat.
    if (!m_lua)
        return StartResult::Closed;
    // A repeated InitStart keeps the existing beat, so frame events are not driven twice.
    if (!m_loop)
        m_loop = gameObject()->AddComponent<LuaBeat>(*m_lua);
    return StartResult::Started;
}

void LuaManager::DoFile(std::string_view filename) {
    if (m_lua)
        m_lua->DoFile(filename);
}

std::optional<binding::Values> LuaManager::CallFunction(std::string_view funcName,
                                                        std::span<const binding::Value> args) {
    if (!m_lua)
        return std::nullopt;
    return m_lua->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
    if (m_lua)
        m_lua->Collect();
}

// Takes things down in reverse order of dependence: the beat built on the runtime, the loader's
// attachment, the runtime, then the loader. Each step checks for null, which is what makes a
// second call harmless.
void LuaManager::Close() {
    if (LuaBeat* beat = m_loop.Get()) {
        beat->SetEnabled(false);
        beat->engine().Destroy(beat);
    }
    m_loop = nullptr;
    if (m_loader)
        m_loader->Detach();
    if (m_lua) {
        m_lua->Close();
        m_lua.reset();
    }
    m_loader.reset();
}

void LuaManager::RequestClose() {
    // The task holds a handle, not a plain pointer: if the manager is destroyed before the task
    // runs, Get yields null and nothing happens.
    engine().Post([self = engine::Handle<LuaManager>(this)] {
        if (LuaManager* manager = self.Get())
            manager->Close();
    });
}

LuaManager* FindLuaManager() {
    return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
}

StartupPlan::ManagerStep LuaManagerStep(ScriptModules modules) {
    return {ManagerName::Lua, [modules = std::move(modules)](Facade& facade) {
                // A manager already registered is kept, so running the step again adds no second
                // runtime.
                if (facade.GetManager<LuaManager>(ManagerName::Lua))
                    return;
                engine::GameObject* host = facade.AppGameManager();
                if (!host)
                    throw std::logic_error("LuaManager: no \"GameManager\" object to add it to");
                facade.AddManager(ManagerName::Lua, host->AddComponent<LuaManager>(modules));
            }};
}

} // namespace hall
