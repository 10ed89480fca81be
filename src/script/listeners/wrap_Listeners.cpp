// Script registration of the listener components (global module).

#include "binding/Class.h"
#include "binding/Delegates.h"
#include "script/listeners/EventTriggerListener.h"
#include "script/listeners/NotifyComponents.h"
#include "script/listeners/RegisterListeners.h"

namespace hall {

namespace {

using ETL = binding::ClassBuilder<EventTriggerListener>;
using ASN = binding::ClassBuilder<AnimationStateNotify>;
using ICN = binding::ClassBuilder<InputChangeNotify>;

const binding::Member kTriggerMembers[] = {
    ETL::Static<&EventTriggerListener::Get>("Get"),
    ETL::Property<&EventTriggerListener::onClick>("onClick"),
    ETL::Property<&EventTriggerListener::onDown>("onDown"),
    ETL::Property<&EventTriggerListener::onEnter>("onEnter"),
    ETL::Property<&EventTriggerListener::onExit>("onExit"),
    ETL::Property<&EventTriggerListener::onUp>("onUp"),
    ETL::Property<&EventTriggerListener::onSelect>("onSelect"),
    ETL::Property<&EventTriggerListener::onUpdateSelect>("onUpdateSelect"),
    // The event handlers, for scripts that forward an event to the listener themselves.
    ETL::Method<&EventTriggerListener::OnPointerClick>("OnPointerClick"),
    ETL::Method<&EventTriggerListener::OnPointerDown>("OnPointerDown"),
    ETL::Method<&EventTriggerListener::OnPointerEnter>("OnPointerEnter"),
    ETL::Method<&EventTriggerListener::OnPointerExit>("OnPointerExit"),
    ETL::Method<&EventTriggerListener::OnPointerUp>("OnPointerUp"),
    ETL::Method<&EventTriggerListener::OnSelect>("OnSelect"),
    ETL::Method<&EventTriggerListener::OnUpdateSelected>("OnUpdateSelected"),
};

const binding::Member kStateNotifyMembers[] = {
    ASN::Method<&AnimationStateNotify::Die>("Die"),
    ASN::Property<&AnimationStateNotify::CallBack>("CallBack"),
};

const binding::Member kChangeNotifyMembers[] = {
    ICN::Method<&InputChangeNotify::RegChangeNotify>("RegChangeNotify"),
    ICN::Method<&InputChangeNotify::onChange>("onChange"),
};

/// EventTriggerListener.VoidDelegate(f), .New(f) or :New(f): checks and returns the script function,
/// which the slots then take as their delegate.
int VoidDelegate(lua_State* L) {
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        if (lua_type(L, i) == LUA_TFUNCTION) {
            lua_pushvalue(L, i);
            return 1;
        }
    }
    const char* got = top >= 1 ? luaL_typename(L, top) : "no value";
    return luaL_error(L, "bad argument #1 to 'EventTriggerListener.VoidDelegate' (function expected, got %s)",
                      got);
}

void AddVoidDelegate(binding::State& state) {
    lua_State* L = state.L();
    lua_getglobal(L, "EventTriggerListener");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L); // the adapter
    lua_pushcfunction(L, &VoidDelegate);
    lua_setfield(L, -2, "New");
    lua_newtable(L); // its metatable: the adapter itself is callable
    lua_pushcfunction(L, &VoidDelegate);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_pushstring(L, "VoidDelegate");
    lua_insert(L, -2);
    lua_rawset(L, -3); // raw: the class table refuses unknown members otherwise
    lua_pop(L, 1);
}

/// Registers T with Engine.Component as its base when the engine types are registered (so gameObject,
/// transform and enabled reach through a listener), else on its own.
template <class T, std::size_t N>
void RegisterComponentClass(binding::State& state, const char* name, const binding::Member (&members)[N]) {
    using Builder = binding::ClassBuilder<T>;
    if (state.FindClass(binding::TypeId<engine::Component>()))
        state.Register(Builder::template Describe<engine::Component>("", name, members));
    else
        state.Register(Builder::Describe("", name, members));
}

} // namespace

void OpenListeners(binding::State& state) {
    RegisterComponentClass<EventTriggerListener>(state, "EventTriggerListener", kTriggerMembers);
    AddVoidDelegate(state);
    RegisterComponentClass<AnimationStateNotify>(state, "AnimationStateNotify", kStateNotifyMembers);
    RegisterComponentClass<InputChangeNotify>(state, "InputChangeNotify", kChangeNotifyMembers);
}

} // namespace hall
