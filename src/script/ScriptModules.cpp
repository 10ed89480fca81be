/*
 * Composes the default registration lists from this library's openers; LuaManager runs them in the
 * order given here.
 */
#include "script/ScriptModules.h"

#include "binding/DebugTool.h"
#include "binding/Delegates.h"

namespace hall {

std::vector<ScriptOpener> GlobalModuleOpeners() {
    return {&OpenBase, &binding::RegisterDebugTool};
}

std::vector<ScriptOpener> LuaFrameworkOpeners() {
    return {&OpenLuaManager, &OpenLuaHelper, &OpenUtil, &OpenAppConst};
}

ScriptModules DefaultScriptModules() {
    ScriptModules modules;
    modules.classes = GlobalModuleOpeners();
    // Appended after the global module because OpenLuaManager needs OpenBase to have run. atStart
    // stays empty in this default set.
    for (ScriptOpener& opener : LuaFrameworkOpeners())
        modules.classes.push_back(std::move(opener));
    modules.delegates.push_back(&binding::RegisterSystemDelegates);
    return modules;
}

} // namespace hall
