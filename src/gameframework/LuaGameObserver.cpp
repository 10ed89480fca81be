/*
 * Forwards observer operations to functions of a Lua table. Call looks the function up by name and
 * runs it with the table as first argument; Answer reduces its results to a yes or no, and
 * ToScript turns event data into script values. Once OnDestroy has dropped the table, calls find
 * nothing to run.
 */
#include "gameframework/LuaGameObserver.h"

#include "binding/ScriptGuard.h"
#include "binding/StackGuard.h"
#include "engine/Log.h"

#include <cstdint>
#include <string>

namespace hall {

binding::Value LuaGameObserver::ToScript(const std::any& data, std::string_view operation) {
    if (!data.has_value())
        return {};
    // any_cast matches the exact stored type and converts nothing, so each accepted type needs its
    // own test; a short, for example, ends at the warning below.
    if (const auto* v = std::any_cast<binding::Value>(&data))
        return *v;
    if (const auto* v = std::any_cast<bool>(&data))
        return *v;
    if (const auto* v = std::any_cast<int>(&data))
        return *v;
    if (const auto* v = std::any_cast<unsigned>(&data))
        return *v;
    if (const auto* v = std::any_cast<long long>(&data))
        return *v;
    if (const auto* v = std::any_cast<long>(&data))
        return *v;
    if (const auto* v = std::any_cast<float>(&data))
        return *v;
    if (const auto* v = std::any_cast<double>(&data))
        return *v;
    if (const auto* v = std::any_cast<std::string>(&data))
        return *v;
    if (const auto* v = std::any_cast<const char*>(&data))
        return *v;
    // Bytes become a Lua string of the same length, zero bytes included.
    if (const auto* v = std::any_cast<std::vector<std::uint8_t>>(&data))
        return std::string(v->begin(), v->end());
    engine::log::Warning("LuaGameObserver." + std::string(operation) + ": event data of type " +
                         data.type().name() + " has no script form; the script gets nil");
    return {};
}

std::optional<binding::Values> LuaGameObserver::Call(std::string_view func,
                                                     std::vector<binding::Value> args) {
    const std::shared_ptr<binding::RefCore>& table = luaTable.Ref();
    if (luaTable.GetType() != binding::Value::Type::Table || !table || !table->Live())
        return std::nullopt;
    lua_State* L = table->life->Get();
    binding::FunctionRef function;
    {
        // The inner scope puts the Lua stack back before the script runs; the FunctionRef keeps
        // the function reachable without it.
        binding::StackRestore restore(L);
        table->Push(L);
        lua_getfield(L, -1, std::string(func).c_str());
        if (!lua_isfunction(L, -1))
            return std::nullopt; // every operation is optional
        function = binding::FunctionRef(L, -1, table->life);
    }
    // The table goes in front as self, so the script can define the function with colon syntax.
    args.insert(args.begin(), luaTable);
    std::optional<binding::Values> results;
    binding::GuardScriptCall("LuaGameObserver." + std::string(func),
                             [&] { results = function.CallValues(args); });
    function.Release();
    return results;
}

bool LuaGameObserver::Answer(std::string_view func) {
    const std::optional<binding::Values> results = Call(func);
    if (!results)
        return true; // the default answer
    // A function that ran but returned nothing counts as no, unlike a missing one.
    return !results->empty() && (*results)[0].Truthy();
}

void LuaGameObserver::OnDestroy() {
    // The hub holds a weak handle, so it already reads this observer as gone; drop the table too.
    luaTable = binding::Value();
}

} // namespace hall
