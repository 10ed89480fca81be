// Script registration of Util (LuaFramework.Util): the path and digest members and CallMethod.

#include "binding/Class.h"
#include "core/Util.h"
#include "script/RawCall.h"
#include "script/ScriptCall.h"
#include "script/ScriptModules.h"

#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<Util>;

/// Util.CallMethod(module, func, ...) -> a table of the results, or nil (no such function, or a script
/// error inside it, which is logged with its traceback).
int CallMethodFromScript(lua_State* L) {
    const binding::CallSite* site = binding::detail::Site(L);
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        const std::string module(binding::Stack<std::string_view>::Get(L, 1, state));
        const std::string func(binding::Stack<std::string_view>::Get(L, 2, state));
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        scriptwrap::PushResults(L, state, CallMethod(module, func, args));
        return 1;
    });
}

const binding::Member kMembers[] = {
    B::Constructor<>(),
    B::ReadOnly<&Util::DataPath>("DataPath"),
    B::Static<&Util::AppContentPath>("AppContentPath"),
    B::Static<&Util::AppContentPath_>("AppContentPath_"),
    B::Static<&Util::GetRelativePath>("GetRelativePath"),
    B::Static<&Util::GetRelativePath_>("GetRelativePath_"),
    B::Static<&Util::GetFileText>("GetFileText"),
    B::Static<&Util::SaveFile>("SaveFile"),
    B::Static<&Util::CheckEnvironment>("CheckEnvironment"),
    B::Static<&Util::CheckRuntimeFile>("CheckRuntimeFile"),
    B::Static<&Util::md5file>("md5file"),
    B::Static<&Util::md5>("md5"),
    B::Static<&Util::HashToMD5Hex>("HashToMD5Hex"),
    B::Static<&Util::GetMd5String>("GetMd5String"),
    B::Raw("CallMethod", &CallMethodFromScript, false),
};

} // namespace

void OpenUtil(binding::State& state) {
    state.Register(B::Describe("LuaFramework", "Util", kMembers));
}

} // namespace hall
