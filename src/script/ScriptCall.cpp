/*
 * Turns a module and function name into one dotted name and calls it in the runtime, keeping
 * script errors away from the host caller.
 */
#include "script/ScriptCall.h"

#include "binding/ScriptGuard.h"
#include "script/LuaManager.h"

namespace hall {

std::string ScriptFunctionName(std::string_view module, std::string_view func) {
    // Template copies are named "<template>(Clone)"; their script module is the template's.
    constexpr std::string_view kClone = "(Clone)";
    std::string name;
    name.reserve(module.size() + 1 + func.size());
    name.append(module).append(".").append(func);
    // "Panel(Clone)" and "OnClick" give "Panel(Clone).OnClick", then "Panel.OnClick". The search
    // resumes at the erased position, so a directly following "(Clone)" is found too.
    for (std::size_t at = name.find(kClone); at != std::string::npos; at = name.find(kClone, at))
        name.erase(at, kClone.size());
    return name;
}

std::optional<binding::Values> CallMethod(std::string_view module, std::string_view func,
                                          std::span<const binding::Value> args) {
    LuaManager* manager = FindLuaManager();
    if (!manager)
        return std::nullopt;
    const std::string name = ScriptFunctionName(module, func);
    std::optional<binding::Values> results;
    // If the call throws, the assignment never happens and results stays nullopt.
    binding::GuardScriptCall(name, [&] { results = manager->CallFunction(name, args); });
    return results;
}

} // namespace hall
