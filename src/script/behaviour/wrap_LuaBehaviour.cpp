// Script registration of LuaBehaviour (LuaFramework.LuaBehaviour), its Util members, and its place in
// the component registry.

#include "binding/Binding.h"
#include "core/Base.h"
#include "engine/ComponentRegistry.h"
#include "script/RawCall.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"

#include <new>
#include <stdexcept>
#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<LuaBehaviour>;

/// behaviour:CallMethod(func, ...) -> a table of the results, or nil (gate closed, no such function,
/// or a script error, which is logged).
int CallMethodFromScript(lua_State* L) {
    const binding::CallSite* site = binding::detail::Site(L);
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        auto* self = binding::GetObject<LuaBehaviour>(L, 1, state);
        if (!self)
            throw binding::ArgError(1, binding::Expected(L, 1, "LuaBehaviour"));
        const std::string func(binding::Stack<std::string_view>::Get(L, 2, state));
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        scriptwrap::PushResults(L, state, self->CallMethod(func, args));
        return 1;
    });
}

const binding::Member kMembers[] = {
    B::Method<&LuaBehaviour::AddTriggerEvent>("AddTriggerEvent"),
    B::Method<&LuaBehaviour::AnimationOnStateEnter>("AnimationOnStateEnter"),
    B::Method<&LuaBehaviour::AnimationOnStateExit>("AnimationOnStateExit"),
    B::Method<&LuaBehaviour::AnimationOnStateMove>("AnimationOnStateMove"),
    B::Method<&LuaBehaviour::AnimationOnPlyerOver>("AnimationOnPlyerOver"),
    B::Method<&LuaBehaviour::AddClick>("AddClick"),
    B::Method<&LuaBehaviour::AddValueChangeEvent>("AddValueChangeEvent"),
    B::Method<&LuaBehaviour::AddEndEditEvent>("AddEndEditEvent"),
    B::Method<&LuaBehaviour::AddScrollbarEvent>("AddScrollbarEvent"),
    B::Method<&LuaBehaviour::AddToggleEvent>("AddToggleEvent"),
    B::Method<&LuaBehaviour::AddSliderEvent>("AddSliderEvent"),
    B::Method<&LuaBehaviour::AddScrollRectValueChangeEvent>("AddScrollRectValueChangeEvent"),
    B::Method<&LuaBehaviour::AddTriggerClickEvent>("AddTriggerClickEvent"),
    B::Method<&LuaBehaviour::AddTriggerDownEvent>("AddTriggerDownEvent"),
    B::Method<&LuaBehaviour::AddTriggerEnterEvent>("AddTriggerEnterEvent"),
    B::Method<&LuaBehaviour::AddTriggerExitEvent>("AddTriggerExitEvent"),
    B::Method<&LuaBehaviour::AddTriggerUpEvent>("AddTriggerUpEvent"),
    B::Method<&LuaBehaviour::AddTriggerSelectEvent>("AddTriggerSelectEvent"),
    B::Method<&LuaBehaviour::AddTriggerUpdateSelectEvent>("AddTriggerUpdateSelectEvent"),
    B::Method<&LuaBehaviour::RemoveTriggerEvent>("RemoveTriggerEvent"),
    B::Method<&LuaBehaviour::RemoveClick>("RemoveClick"),
    B::Method<&LuaBehaviour::ClearClick>("ClearClick"),
    B::Raw("CallMethod", &CallMethodFromScript),
    B::Method<&LuaBehaviour::OnBeginDrag>("OnBeginDrag"),
    B::Method<&LuaBehaviour::OnDrag>("OnDrag"),
    B::Method<&LuaBehaviour::OnEndDrag>("OnEndDrag"),
    B::Method<&LuaBehaviour::OnDrop>("OnDrop"),
    B::Method<&LuaBehaviour::OnPointerClick>("OnPointerClick"),
    B::Method<&LuaBehaviour::OnRayCast>("OnRayCast"),
    B::Method<&LuaBehaviour::OnLoadSceneFinish>("OnLoadSceneFinish"),
    B::Method<&LuaBehaviour::OnLoadScenePercent>("OnLoadScenePercent"),
    B::Method<&LuaBehaviour::SetCopyString>("SetCopyString"),
    B::Method<&LuaBehaviour::OpenTouchScreenKeyboard>("OpenTouchScreenKeyboard"),
    B::Method<&LuaBehaviour::AddAnimatorEvent>("AddAnimatorEvent"),
    B::Method<&LuaBehaviour::RemoveAnimatorEvent>("RemoveAnimatorEvent"),
    B::Method<&LuaBehaviour::SetSpineGreAnimation>("SetSpineGreAnimation"),
    B::Method<&LuaBehaviour::SetSpineGreAnimationTimeScale>("SetSpineGreAnimationTimeScale"),
    B::Property<&LuaBehaviour::initialize>("initialize"),
    B::Property<&LuaBehaviour::instance>("instance"),
    B::Property<&LuaBehaviour::luaUpdateFunction>("luaUpdateFunction"),
    B::Property<&LuaBehaviour::triggerObjName>("triggerObjName"),
    B::Property<&LuaBehaviour::luaObjName>("luaObjName"),
    // The component members, also when Base was registered without Engine.Component as its base.
    B::ReadOnly<&engine::Component::gameObject>("gameObject"),
    B::ReadOnly<&engine::Component::transform>("transform"),
    B::Property<&engine::Component::Enabled, &engine::Component::SetEnabled>("enabled"),
};

// --- the Util members: static functions whose call site lives in a Lua-owned userdata, so it goes
// away with the runtime that uses it ---

int DestroySite(lua_State* L) {
    static_cast<binding::CallSite*>(lua_touserdata(L, 1))->~CallSite();
    return 0;
}

template <auto F>
void SetUtilFunction(binding::State& state, int utilTable, const char* name) {
    lua_State* L = state.L();
    void* storage = lua_newuserdata(L, sizeof(binding::CallSite));
    auto* site = new (storage) binding::CallSite();
    site->name = name;
    site->qualified = std::string("Util.") + name;
    site->state = &state;
    site->kind = binding::SiteKind::Function;
    lua_newtable(L);
    lua_pushcfunction(L, &DestroySite);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &binding::detail::StaticThunk<F>, 1);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, utilTable); // raw: the class table refuses unknown members otherwise
}

void AddUtilMembers(binding::State& state) {
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    state.PushModule("LuaFramework");
    lua_getfield(L, -1, "Util");
    if (!lua_istable(L, -1))
        throw std::logic_error("OpenLuaBehaviour: LuaFramework.Util must be registered first");
    const int util = lua_gettop(L);
    SetUtilFunction<&LuaBehaviour::AddLuaBehaviourUpdate>(state, util, "AddLuaBehaviourUpdate");
    SetUtilFunction<&LuaBehaviour::SetLuaBehaviourLuaObjName>(state, util, "SetLuaBehaviourLuaObjName");
}

} // namespace

void OpenLuaBehaviour(binding::State& state) {
    state.Register(B::Describe<View>("LuaFramework", "LuaBehaviour", kMembers));
    AddUtilMembers(state);
}

void RegisterBehaviourComponents(engine::ComponentRegistry& registry) {
    registry.Register<LuaBehaviour>("LuaBehaviour")
        .Field("luaUpdateFunction", &LuaBehaviour::luaUpdateFunction)
        .Field("triggerObjName", &LuaBehaviour::triggerObjName)
        .Field("luaObjName", &LuaBehaviour::luaObjName);
}

} // namespace hall
