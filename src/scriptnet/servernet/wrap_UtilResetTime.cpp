// Util.ResetTime(obj): added to the LuaFramework.Util table that the script host registers, since the
// timers it resets belong to the game-server connection manager of this library.

#include "binding/Binding.h"
#include "core/Util.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "gamenet/ServerNet.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <stdexcept>

namespace hall {

namespace {

/// The scene object behind the value at idx: a scene object itself, or a component's object.
engine::GameObject* SceneObjectAt(lua_State* L, int idx) {
    binding::Box* box = binding::ToBox(L, idx);
    if (!box || !box->cls || !box->cls->hooks.engineObject || !box->Alive()) {
        return nullptr;
    }
    engine::Object* object = box->cls->hooks.asEngine(box->ptr);
    if (auto* gameObject = dynamic_cast<engine::GameObject*>(object)) {
        return gameObject;
    }
    if (auto* component = dynamic_cast<engine::Component*>(object)) {
        return component->gameObject();
    }
    return nullptr;
}

/// Resets the timers, or returns the reason it cannot; no C++ object is alive when luaL_error runs.
const char* ResetTimeOn(lua_State* L) {
    engine::GameObject* gameObject = SceneObjectAt(L, 1);
    if (!gameObject) {
        return "Util.ResetTime: a live scene object (or component) expected";
    }
    ServerNet* net = gameObject->GetComponent<ServerNet>();
    if (!net) {
        return "Util.ResetTime: the object has no ServerNet";
    }
    net->ResetTime();
    return nullptr;
}

int ResetTimeFromScript(lua_State* L) {
    if (const char* error = ResetTimeOn(L)) {
        return luaL_error(L, "%s", error);
    }
    return 0;
}

} // namespace

void OpenUtilServerNet(binding::State& state) {
    // A second registration of Util: adds ResetTime to the class the script host registered.
    using B = binding::ClassBuilder<Util>;
    static const binding::Member kMembers[] = {B::Raw("ResetTime", &ResetTimeFromScript, false)};
    state.Register(B::Describe("LuaFramework", "Util", kMembers));
}

} // namespace hall
