#pragma once
// LuaDebugTool and LuaValueInfo of the global module: what a script debugger shows of a host value.
//   LuaDebugTool.getUserDataInfo(obj) -> Engine.List of LuaValueInfo
// An array gives one entry per element, named "[0]", "[1]", ...; an object with a Count property and
// an indexer (get_Item) one entry per index in the same form; any other host object one entry per
// property its class offers (instance and static, inherited ones included), by name. nil, and values
// that are no host object, give an empty list.
// Each entry: name, valueType (the type name: the class of a host object, Boolean, String, Int32 or
// Int64 for whole numbers, Double for others, LuaTable, LuaFunction), valueStr (the value's text) and
// isValue (true for booleans, numbers and strings). A member that cannot be read, or reads as nil,
// gives valueType " ", valueStr "Null" and isValue false.

#include <string>

namespace binding {

class State;

/// One entry of getUserDataInfo.
struct LuaValueInfo {
    std::string name;
    std::string valueType;
    std::string valueStr;
    bool isValue = false;
};

/// The tool object scripts may create (LuaDebugTool.New()); its function is static.
struct LuaDebugTool {};

/// Registers LuaDebugTool and LuaValueInfo into the global module.
void RegisterDebugTool(State& state);

} // namespace binding
