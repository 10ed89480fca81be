// Script registration of LuaBehaviour (LuaFramework.LuaBehaviour), its Util members, and its place in
// the component registry.

#include "binding/Binding.h"
#include "core/Base.h"
#include "core/Util.h"
#include "engine/ComponentRegistry.h"
#include "script/RawCall.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"

#include <stdexcept>
#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<LuaBehaviour>;

/// behaviour:CallMethod(func, ...) -> a table of the results, or nil (gate closed, no such function,
/// or a script error, which is logged).
int CallMethodFromScript(lua_State* L) {
    // Registered raw because the number of arguments varies, while a Method entry has the fixed
    // parameter list of its C++ function. The call site supplies the State that the conversions
    // below need.
    const binding::CallSite* site = binding::detail::Site(L);
    // The body throws ArgError for a wrong receiver, so it has to run inside Guarded: a C++
    // exception must not unwind through Lua's own C frames.
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        // Stack layout for behaviour:CallMethod("Refresh", 7, "x"): the behaviour at 1, "Refresh"
        // at 2, then 7 at 3 and "x" at 4. Calling with a dot instead of a colon shifts everything
        // down by one and ends in the argument error for position 1.
        auto* self = binding::GetObject<LuaBehaviour>(L, 1, state);
        if (!self)
            throw binding::ArgError(1, binding::Expected(L, 1, "LuaBehaviour"));
        // Copied into a std::string so that the name does not depend on memory owned by the Lua
        // stack while the called script runs.
        const std::string func(binding::Stack<std::string_view>::Get(L, 2, state));
        // Takes everything from position 3 upwards; with no extra arguments the list is simply
        // empty.
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        // Exactly one value goes back, whatever the function returned: results 3 and 4 arrive as
        // one table holding both. A script must therefore test for nil before indexing the result.
        scriptwrap::PushResults(L, state, self->CallMethod(func, args));
        return 1;
    });
}

// The strings are the names scripts use, so renaming one breaks its callers even if the C++ name
// stays. CheckEvents, `buttons` and OnEvents have no entry and remain out of reach for scripts.
// `initialize` and `instance` are static: a script that sets `initialize` to true opens the
// CallMethod gate for all behaviours at once, not just for the one it was set through.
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

using UtilB = binding::ClassBuilder<Util>;
// Both functions are static members of LuaBehaviour; the Util builder only decides under which
// script class they appear. They take the scene object as first argument, so scripts call them
// with a dot.
const binding::Member kUtilMembers[] = {
    UtilB::Static<&LuaBehaviour::AddLuaBehaviourUpdate>("AddLuaBehaviourUpdate"),
    UtilB::Static<&LuaBehaviour::SetLuaBehaviourLuaObjName>("SetLuaBehaviourLuaObjName"),
};

} // namespace

void OpenLuaBehaviour(binding::State& state) {
    // View is given as the base, so the table lists only what LuaBehaviour adds, apart from the
    // component members at its end.
    state.Register(B::Describe<View>("LuaFramework", "LuaBehaviour", kMembers));
    // A second registration of Util adds the two members that set a behaviour's fields.
    state.Register(UtilB::Describe("LuaFramework", "Util", kUtilMembers));
}

// Makes the component creatable from scene data under its name. Only the three strings are fields:
// the function references exist only at run time, and the static members belong to no single
// object. A scene value such as "Shop.Tick" in luaUpdateFunction has Tick of module Shop called
// each frame in place of the own Update.
void RegisterBehaviourComponents(engine::ComponentRegistry& registry) {
    registry.Register<LuaBehaviour>("LuaBehaviour")
        .Field("luaUpdateFunction", &LuaBehaviour::luaUpdateFunction)
        .Field("triggerObjName", &LuaBehaviour::triggerObjName)
        .Field("luaObjName", &LuaBehaviour::luaObjName);
}

} // namespace hall
