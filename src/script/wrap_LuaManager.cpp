// Script registration of LuaManager (LuaFramework.LuaManager).

#include "binding/Class.h"
#include "script/LuaManager.h"
#include "script/RawCall.h"
#include "script/ScriptModules.h"

#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<LuaManager>;

void InitStartFromScript(LuaManager& self) {
    self.InitStart();
}

// A script cannot close the runtime it runs in: the close happens at the start of the next frame.
void CloseFromScript(LuaManager& self) {
    self.RequestClose();
}

/// manager:CallFunction("Table.function", ...) -> a table of the results, or nil when there is no
/// such function. A script error inside the call is raised in the calling script.
int CallFunctionFromScript(lua_State* L) {
    const binding::CallSite* site = binding::detail::Site(L);
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        LuaManager* self = binding::detail::Self<LuaManager>(L, site);
        const std::string name(binding::Stack<std::string_view>::Get(L, 2, state));
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        scriptwrap::PushResults(L, state, self->CallFunction(name, args));
        return 1;
    });
}

const binding::Member kMembers[] = {
    B::Method<&InitStartFromScript>("InitStart"),
    B::Method<&LuaManager::DoFile>("DoFile"),
    B::Raw("CallFunction", &CallFunctionFromScript),
    B::Method<&LuaManager::LuaGC>("LuaGC"),
    B::Method<&CloseFromScript>("Close"),
};

} // namespace

void OpenLuaManager(binding::State& state) {
    state.Register(B::Describe<Manager>("LuaFramework", "LuaManager", kMembers));
}

} // namespace hall
