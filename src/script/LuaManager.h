#pragma once
// LuaManager: owns the application's one Lua runtime. Creation opens the native libraries, registers
// the host classes and sets the search path; InitStart runs "Main.lua" and its Main once the update
// has ended. Main thread only.

#include "binding/State.h"
#include "binding/Value.h"
#include "core/Base.h"
#include "core/StartupPlan.h"
#include "engine/Object.h"
#include "script/LuaBeat.h"
#include "script/LuaLoader.h"
#include "script/ScriptModules.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hall {

/// The script runtime manager ("LuaManager" on the manager host object).
class LuaManager : public Manager {
public:
    /// How InitStart ended.
    enum class StartResult {
        Started,     ///< Main ran; the beat component drives the frame events
        MainMissing, ///< "Main.lua" defines no Main: logged, no beat component
        ScriptError, ///< a script error (logged and reported to the failure handler)
        Closed,      ///< no runtime (closed, or its creation failed)
    };

    /// Registers this library's classes only (tests, tools).
    LuaManager();
    /// Registers `modules` at creation (the application's full list).
    explicit LuaManager(ScriptModules modules);
    ~LuaManager() override;

    /// Script bundles (bundle mode), runtime start, "Main.lua" and Main, then the beat component.
    StartResult InitStart();
    /// Runs a script module ("Logic/Network"). Throws binding::ScriptError; a no-op after Close.
    void DoFile(std::string_view filename);
    /// Calls the function at a dotted global name; nullopt (nothing runs) when there is none or the
    /// runtime is closed. Throws binding::ScriptError for an error inside the call.
    std::optional<binding::Values> CallFunction(std::string_view funcName,
                                                std::span<const binding::Value> args = {});
    /// A full collection cycle; a no-op after Close.
    void LuaGC();
    /// Destroys the beat component, disposes the runtime and the loader. Safe to repeat.
    void Close();
    /// Close at the start of the next frame: a script cannot close the runtime it is running in.
    void RequestClose();

    /// The runtime; null after Close.
    binding::State* lua() const { return m_lua.get(); }
    LuaLoader* loader() const { return m_loader.get(); }
    /// The beat component once InitStart succeeded.
    LuaBeat* loop() const { return m_loop.Get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    ScriptModules m_modules;
    // The loader is declared first so that it outlives the runtime that reads through it.
    std::unique_ptr<LuaLoader> m_loader;
    std::unique_ptr<binding::State> m_lua;
    engine::Handle<LuaBeat> m_loop;
};

/// The facade's "LuaManager", or null.
LuaManager* FindLuaManager();

/// The start-up step that adds a LuaManager registering `modules` to the manager host object.
StartupPlan::ManagerStep LuaManagerStep(ScriptModules modules);

} // namespace hall
