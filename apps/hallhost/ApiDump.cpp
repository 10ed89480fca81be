/*
 * Builds a JSON description of what scripts can see and writes it to a file. A throwaway engine
 * with one Lua component supplies the live state; the recorded classes and enumerations come from
 * the binding registry, while the adapters are found by walking the Lua tables themselves and
 * testing their shape. The description has to be complete before that engine shuts down, because
 * the records it reads are reached through the state. The Lua helpers share one stack, so each
 * must leave it at the height its caller expects.
 */
#include "ApiDump.h"

#include "HostOptions.h"
#include "HostStartup.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

namespace hall {

namespace {

// Tags from kTagObjectBase upwards carry a registry id as the offset: kTagObjectBase + 3 asks for
// class 3 first and for enumeration 3 only if no such class exists. An offset that matches neither
// gives "userdata", and an unlisted tag below the base gives "any".
std::string TypeName(const binding::State& state, int tag) {
    switch (tag) {
    case binding::kTagNumber:
        return "number";
    case binding::kTagBoolean:
        return "boolean";
    case binding::kTagString:
        return "string";
    case binding::kTagTable:
        return "table";
    case binding::kTagFunction:
        return "function";
    default:
        break;
    }
    if (tag >= binding::kTagObjectBase) {
        if (const binding::ClassInfo* cls = state.FindClass(tag - binding::kTagObjectBase))
            return cls->qualified;
        if (const binding::EnumInfo* e = state.FindEnum(tag - binding::kTagObjectBase))
            return e->qualified;
        return "userdata";
    }
    return "any";
}

// The switch has no default, so a compiler with switch warnings can point at an enumerator added
// later; the return after it covers a value outside the enumeration.
const char* KindName(binding::MemberSurface surface) {
    switch (surface) {
    case binding::MemberSurface::Function:
        return "function";
    case binding::MemberSurface::Constructor:
        return "constructor";
    case binding::MemberSurface::Property:
        return "property";
    case binding::MemberSurface::ReadOnlyProperty:
        return "readonly";
    case binding::MemberSurface::Constant:
        return "constant";
    }
    return "function";
}

// The shape of the result depends on the kind: functions and constructors return early with
// "overloads" and no "type", the other kinds carry "type", and constants also carry "value". A
// reader of the JSON has to branch on "kind".
nlohmann::json DescribeMember(const binding::State& state, const binding::MemberInfo& m) {
    nlohmann::json j{{"name", m.name}, {"kind", KindName(m.surface)}, {"static", m.isStatic}};
    if (m.surface == binding::MemberSurface::Function || m.surface == binding::MemberSurface::Constructor) {
        nlohmann::json overloads = nlohmann::json::array();
        for (const binding::OverloadInfo& o : m.overloads) {
            nlohmann::json params = nlohmann::json::array(), results = nlohmann::json::array();
            for (int tag : o.params)
                params.push_back(TypeName(state, tag));
            for (int tag : o.results)
                results.push_back(TypeName(state, tag));
            overloads.push_back(
                {{"params", params}, {"results", results}, {"min", o.minArgs}, {"max", o.maxArgs}});
        }
        j["overloads"] = overloads;
        return j;
    }
    j["type"] = TypeName(state, m.valueTag);
    if (m.surface == binding::MemberSurface::Constant) {
        switch (m.constant.type) {
        case binding::ConstantValue::Boolean:
            j["value"] = m.constant.boolean;
            break;
        case binding::ConstantValue::Number:
            j["value"] = m.constant.number;
            break;
        // The text of a string constant is kept in the member itself, not in m.constant like the
        // booleans and numbers.
        case binding::ConstantValue::Text:
            j["value"] = m.text;
            break;
        // Nil is written as an explicit null, so the "value" key is still present for such a
        // constant.
        case binding::ConstantValue::Nil:
            j["value"] = nullptr;
            break;
        }
    }
    return j;
}

/// Pushes the table at a dotted global name (raw lookups), or nothing and false.
bool PushTableAt(lua_State* L, std::string_view dotted) {
    // Each round replaces the table on top with its child. For "A.B" the globals give way to A,
    // then A to B, so success leaves exactly one extra slot. On failure the non-table value is
    // popped and the stack is back where it was. An empty name yields the globals table.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    while (!dotted.empty()) {
        const std::size_t dot = dotted.find('.');
        const std::string_view piece = dotted.substr(0, dot);
        lua_pushlstring(L, piece.data(), piece.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        // The npos test is needed because npos + 1 wraps to 0, which would look the last piece up
        // a second time.
        dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    return true;
}

/// An adapter turns a script function into a host delegate: a table callable with the function and
/// offering New, which no class is.
bool IsAdapter(lua_State* L, int idx) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced.
    if (!lua_istable(L, idx) || !lua_getmetatable(L, idx))
        return false;
    lua_getfield(L, -1, "__call");
    const bool callable = lua_isfunction(L, -1);
    lua_pop(L, 2);
    // Unlike "__call", which is read from the metatable, "New" is read from the table itself, and
    // lua_getfield also follows an __index there.
    lua_getfield(L, idx, "New");
    const bool hasNew = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return callable && hasNew;
}

/// The script-function adapters found in the "System" module and in the class tables (such as
/// EventTriggerListener.VoidDelegate), sorted by name.
nlohmann::json DescribeAdapters(const binding::State& state) {
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    std::vector<std::string> places{"System"};
    for (const binding::ClassInfo* cls : state.Classes())
        places.push_back(cls->qualified);
    // The set gives the sorted order and drops a name that is met twice.
    std::set<std::string> found;
    for (const std::string& place : places) {
        if (!PushTableAt(L, place))
            continue;
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            // The key type is tested before lua_tostring, which would turn a number key into a
            // string in place and confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && IsAdapter(L, lua_gettop(L)))
                found.insert(place + "." + lua_tostring(L, -2));
            // Only the value is popped; lua_next needs the key to continue. After the last entry
            // it pops the key itself, leaving the table.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    nlohmann::json adapters = nlohmann::json::array();
    // The module is what precedes the last dot: "EventTriggerListener.VoidDelegate" gives
    // "EventTriggerListener".
    for (const std::string& qualified : found)
        adapters.push_back({{"qualified", qualified}, {"module", qualified.substr(0, qualified.rfind('.'))}});
    return adapters;
}

} // namespace

nlohmann::json DescribeScriptApi(const binding::State& state) {
    nlohmann::json classes = nlohmann::json::array();
    nlohmann::json modules = nlohmann::json::array();
    for (const binding::ClassInfo* cls : state.Classes()) {
        // A module is listed once, at the position of the first class that names it.
        if (std::find(modules.begin(), modules.end(), cls->module) == modules.end())
            modules.push_back(cls->module);
        nlohmann::json members = nlohmann::json::array();
        for (const binding::MemberInfo& m : cls->members)
            members.push_back(DescribeMember(state, m));
        classes.push_back({{"module", cls->module},
                           {"name", cls->name},
                           {"qualified", cls->qualified},
                           {"base", cls->base ? nlohmann::json(cls->base->qualified) : nlohmann::json()},
                           {"component", cls->hooks.engineObject},
                           {"members", members}});
    }
    nlohmann::json enums = nlohmann::json::array();
    for (const binding::EnumInfo* e : state.Enums()) {
        nlohmann::json values = nlohmann::json::array();
        // Name and value go in as a two-element array, which keeps the recorded order; a JSON
        // object would sort the names.
        for (const auto& [name, value] : e->values)
            values.push_back({name, value});
        enums.push_back({{"qualified", e->qualified}, {"values", values}});
    }
    return {
        {"modules", modules}, {"classes", classes}, {"enums", enums}, {"adapters", DescribeAdapters(state)}};
}

nlohmann::json DescribeHostScriptApi() {
    engine::Engine engine;
    engine::GameObject* host = engine.CreateGameObject("GameManager");
    auto* lua = host->AddComponent<LuaManager>(HostScriptModules());
    // Checked at once, since describing the API dereferences the state.
    if (!lua->lua() || !lua->lua()->IsOpen())
        throw std::runtime_error("the Lua runtime did not open");
    nlohmann::json api = DescribeScriptApi(*lua->lua());
    engine.Shutdown();
    return api;
}

// The description is built before the file is opened, so a runtime that fails to open does not
// truncate an existing dump.
int WriteApiDump(const std::filesystem::path& file) {
    nlohmann::json api;
    try {
        api = DescribeHostScriptApi();
    } catch (const std::exception& e) {
        engine::log::Error(std::string("hallhost: --api-dump: ") + e.what());
        return kExitFailure;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << api.dump(1) << "\n";
    // Closing flushes the buffer, so the test below catches a late write error such as a full disk
    // as well as a failed open.
    out.close();
    if (!out) {
        engine::log::Error("hallhost: --api-dump: cannot write " + file.string());
        return kExitFailure;
    }
    return kExitClean;
}

} // namespace hall
