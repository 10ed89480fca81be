#pragma once
// A real script runtime on the manager host object whose table "GameManager" holds recording
// functions for the names GameManager calls, so its calls travel the real gate and call path.

#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/GameObject.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/enginetypes/EngineTypes.h"

#include <functional>
#include <lua.hpp>
#include <string>

namespace updatetest {

class ScriptRecorder {
public:
    /// Gets the function name and its boolean arguments as "(true)"/"(false)".
    using Record = std::function<void(const std::string& function, const std::string& flags)>;

    ScriptRecorder(engine::GameObject* host, Record record) : m_record(std::move(record)) {
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes); // the host object
        m_manager = host->AddComponent<hall::LuaManager>(modules);
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, m_manager);
        lua_State* L = m_manager->lua()->L();
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &ScriptRecorder::Recorded, 1);
        lua_setglobal(L, "record");
        m_manager->lua()->DoString(R"(
            GameManager = {}
            for _, name in ipairs({"Awake", "Start", "OnInitOK", "Quit", "OnBackGame", "OnStopGame",
                                   "GameQuit", "SetActiovPlay", "SetSignPlay", "GameScenIntEnd",
                                   "OnDestroy", "UpdateStart", "UpdateProgress", "UpdateDownload",
                                   "UpdateFaild", "UpdateFinish"}) do
                GameManager[name] = function(...) record(name, ...) end
            end)",
                                   "=recorder");
    }
    ~ScriptRecorder() { hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Lua); }
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    /// The function that answers with a script error.
    std::string failing;

private:
    static int Recorded(lua_State* L) {
        auto* self = static_cast<ScriptRecorder*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::string name = lua_tostring(L, 1);
        std::string flags;
        for (int i = 2; i <= lua_gettop(L); ++i)
            if (lua_type(L, i) == LUA_TBOOLEAN)
                flags += lua_toboolean(L, i) ? "(true)" : "(false)";
        self->m_record(name, flags);
        if (name == self->failing)
            return luaL_error(L, "GameManager.lua:3: attempt to call a nil value");
        return 0;
    }

    Record m_record;
    hall::LuaManager* m_manager = nullptr;
};

} // namespace updatetest
