/*
 * Builds an engine with one host object that carries the script runtime, then installs a global
 * Lua table through which scripts can query what the binding layer recorded. SetUp registers the
 * components before it creates the host object, and installs the table only once the Lua state is
 * known to exist. TearDown shuts the engine down before freeing it. The table's functions reach
 * the State, and in one case the engine, through light userdata upvalues, so they work only while
 * the fixture's engine is alive.
 */
#pragma once
// A Lua runtime registered exactly as hallhost registers it, with HostSurface: what the registration
// recorded of each class and what its instances reach, and components to check members through, for
// check_surface.lua and surface.lua.

#include "HostStartup.h"
#include "binding/Binding.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "script/LuaManager.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace scriptapitest {

class HostApiFixture : public testsupport::ScriptRunner<> {
protected:
    void SetUp() override {
        m_engine = std::make_unique<engine::Engine>();
        hall::RegisterHostComponents(m_engine->Registry(), hall::MakeHostStartupPlan());
        engine::GameObject* host = m_engine->CreateGameObject("GameManager");
        m_lua = host->AddComponent<hall::LuaManager>(hall::HostScriptModules());
        // On failure ASSERT leaves SetUp, so InstallHostSurface never dereferences a null State;
        // googletest then skips the test body but still runs TearDown.
        ASSERT_NE(m_lua->lua(), nullptr);
        InstallHostSurface();
    }
    void TearDown() override {
        m_engine->Shutdown();
        m_engine.reset();
    }

    binding::State& State() { return *m_lua->lua(); }
    engine::Engine& Engine() { return *m_engine; }
    binding::State& ScriptState() override { return State(); }

private:
    // Linear search by qualified name, null when no class matches. The State comes from upvalue 1,
    // so only closures made with it as their first upvalue may call this. An argument that is not
    // a string or number raises a Lua error here.
    static const binding::ClassInfo* Find(lua_State* L, int idx) {
        const std::string qualified = luaL_checkstring(L, idx);
        auto* state = static_cast<binding::State*>(lua_touserdata(L, lua_upvalueindex(1)));
        for (const binding::ClassInfo* c : state->Classes())
            if (c->qualified == qualified)
                return c;
        return nullptr;
    }
    // Returns an array of records in the order of State::Classes(). A class without a base gets no
    // "base" field, which a script reads as nil.
    static int Classes(lua_State* L) {
        auto* state = static_cast<binding::State*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_newtable(L);
        int i = 0;
        for (const binding::ClassInfo* c : state->Classes()) {
            lua_createtable(L, 0, 4);
            lua_pushstring(L, c->qualified.c_str());
            lua_setfield(L, -2, "qualified");
            lua_pushboolean(L, c->hooks.engineObject);
            lua_setfield(L, -2, "engineObject");
            lua_pushstring(L, c->module.c_str());
            lua_setfield(L, -2, "module");
            if (c->base) {
                lua_pushstring(L, c->base->qualified.c_str());
                lua_setfield(L, -2, "base");
            }
            // lua_rawseti pops the record, leaving the list on top for the next pass; ++i makes
            // the indices start at 1.
            lua_rawseti(L, -2, ++i);
        }
        return 1;
    }
    // Walks from the class towards its root, so the nearest declaration of a name wins. An unknown
    // class or member returns no values at all.
    static int Member(lua_State* L) {
        // Indexed by the numeric value of MemberInfo::surface: the order must match that enum, and
        // a new enumerator needs a name here.
        static const char* const kinds[] = {"function", "constructor", "property", "readonly", "constant"};
        const std::string name = luaL_checkstring(L, 2);
        for (const binding::ClassInfo* c = Find(L, 1); c; c = c->base)
            for (const binding::MemberInfo& m : c->members)
                if (m.name == name) {
                    lua_pushstring(L, kinds[static_cast<int>(m.surface)]);
                    lua_pushboolean(L, m.isStatic);
                    return 2;
                }
        return 0;
    }
    /// What an instance of the class reaches under a name: a method, a property getter, a setter
    /// (from the tables its metatable reads, inherited members included).
    static int Access(lua_State* L) {
        const binding::ClassInfo* c = Find(L, 1);
        if (!c)
            return 0;
        // Each pass leaves one boolean where the table was, so the results end up on the stack as
        // method, getter, setter.
        for (int ref : {c->methodsRef, c->gettersRef, c->settersRef}) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushvalue(L, 2);
            // A raw read ignores metamethods, so only entries stored in the table itself count.
            lua_rawget(L, -2);
            lua_replace(L, -2);
            lua_pushboolean(L, !lua_isnil(L, -1));
            lua_replace(L, -2);
        }
        return 3;
    }
    static int Metatable(lua_State* L) {
        const binding::ClassInfo* c = Find(L, 1);
        if (!c)
            return 0;
        // This is the live table, not a copy: a script that changes it changes it for the class's
        // instances.
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->metatableRef);
        return 1;
    }
    /// A component of that registered type name on a new scene object (nil when it cannot be made).
    static int AddComponent(lua_State* L) {
        auto* state = static_cast<binding::State*>(lua_touserdata(L, lua_upvalueindex(1)));
        auto* engine = static_cast<engine::Engine*>(lua_touserdata(L, lua_upvalueindex(2)));
        const std::string typeName = luaL_checkstring(L, 1);
        engine::GameObject* object = engine->CreateGameObject("surface " + typeName);
        binding::PushBorrowed(L, *state, object->AddComponent(typeName));
        return 1;
    }
    // Stack-neutral: each lua_setfield pops its closure and lua_setglobal pops the table.
    void InstallHostSurface() {
        lua_State* L = State().L();
        lua_newtable(L);
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"Classes", &Classes}, {"Member", &Member}, {"Access", &Access}, {"Metatable", &Metatable}};
        for (auto [name, fn] : functions) {
            lua_pushlightuserdata(L, &State());
            lua_pushcclosure(L, fn, 1);
            lua_setfield(L, -2, name);
        }
        lua_pushlightuserdata(L, &State());
        lua_pushlightuserdata(L, m_engine.get());
        lua_pushcclosure(L, &AddComponent, 2);
        lua_setfield(L, -2, "AddComponent");
        lua_setglobal(L, "HostSurface");
    }

    std::unique_ptr<engine::Engine> m_engine;
    // Not deleted here. It is null until SetUp, and State() dereferences it unchecked.
    hall::LuaManager* m_lua = nullptr;
};

} // namespace scriptapitest
