// Script registration of the presentation components (global module): GBPai and
// AnimationCurveManager, and the components the scripts reach directly or through Util.

#include "binding/Binding.h"
#include "engine/assets/Texture2D.h"
#include "presentation/AnimationComponents.h"
#include "presentation/GoodFlyTo.h"
#include "presentation/NumberDisplays.h"
#include "presentation/RenderSetup.h"
#include "presentation/SceneInput.h"
#include "presentation/WrapPresentation.h"

#include <optional>
#include <string>

namespace hall::presentation {

namespace {

// --- GBPai ---
engine::RendererComponent* PaiRenderer(const GBPai& p) {
    // paiRenderer is a handle and not a plain pointer, so the property goes through an accessor
    // pair: Get() yields the pointer a script sees, and the setter stores into the handle.
    // effectObject works the same way.
    return p.paiRenderer.Get();
}
void SetPaiRenderer(GBPai& p, engine::RendererComponent* r) {
    p.paiRenderer = r;
}
engine::GameObject* EffectObject(const GBPai& p) {
    return p.effectObject.Get();
}
void SetEffectObject(GBPai& p, engine::GameObject* go) {
    p.effectObject = go;
}

using PaiB = binding::ClassBuilder<GBPai>;
// The strings are the names scripts look up, so renaming a C++ member does not rename it for
// scripts.
const binding::Member kPaiMembers[] = {
    PaiB::Method<&GBPai::SetTexture>("SetTexture"),
    PaiB::Method<&GBPai::DoFlash>("DoFlash"),
    PaiB::Method<&GBPai::HideFlash>("HideFlash"),
    PaiB::Property<&PaiRenderer, &SetPaiRenderer>("paiRenderer"),
    PaiB::Property<&GBPai::paiShader>("paiShader"),
    PaiB::Property<&EffectObject, &SetEffectObject>("effectObject"),
    PaiB::Property<&GBPai::flashAnim>("flashAnim"),
};

// --- AnimationCurveManager ---
/// Traverse(fun): fun(pair) per list entry, pair an Engine.Array (name, curve); nothing without a function. A script error in fun
/// reaches the caller.
int Traverse(lua_State* L) {
    const binding::CallSite* site = binding::detail::Site(L);
    binding::Box* box = binding::ToBox(L, 1);
    // Alive() is tested before box->ptr is used, since the cast below inspects the object itself.
    // luaL_error does not return.
    if (!box || !box->Alive()) {
        return luaL_error(L, "AnimationCurveManager.Traverse: a live AnimationCurveManager expected");
    }
    // asEngine turns the stored pointer into an engine base pointer using the box's own class, and
    // dynamic_cast then confirms the real type. A live object of another class gives null and ends
    // in the same error.
    auto* self = dynamic_cast<AnimationCurveManager*>(box->cls->hooks.asEngine(box->ptr));
    if (!self) {
        return luaL_error(L, "AnimationCurveManager.Traverse: a live AnimationCurveManager expected");
    }
    // The object has been checked by now, so a bad first argument raises an error even when no
    // function is given.
    if (lua_type(L, 2) != LUA_TFUNCTION) {
        return 0;
    }
    // Walking the member directly would leave the loop's iterators dangling if fun made the vector
    // reallocate. With the copy, entries added during the traversal are not visited and removed
    // ones still are.
    const std::vector<CurveInfo> entries = self->curveInfoList; // the function may change the list
    for (const CurveInfo& info : entries) {
        // lua_call pops the function it runs, so a fresh copy is pushed for each entry; index 2
        // keeps the original.
        lua_pushvalue(L, 2);
        // An object[] of two: pair[0] the name, pair[1] the curve.
        binding::detail::PushValueArray(L, *site->state, 2);
        // The element table is on top here, so once a value is pushed the table sits at -2. Its
        // slots count from 1: slot 1 is pair[0], slot 2 is pair[1]. The explicit length keeps
        // names with embedded zeros whole.
        lua_pushlstring(L, info.name.data(), info.name.size());
        lua_rawseti(L, -2, 1);
        binding::Push(L, *site->state, info.curve);
        lua_rawseti(L, -2, 2);
        lua_pop(L, 1); // the array's element table
        // Only the function and the array remain above the arguments. The call removes both, so
        // the stack is back at its starting height for the next entry.
        lua_call(L, 1, 0);
    }
    return 0;
}

using CurveInfoB = binding::ClassBuilder<CurveInfo>;
const binding::Member kCurveInfoMembers[] = {
    CurveInfoB::Property<&CurveInfo::name>("name"),
    CurveInfoB::Property<&CurveInfo::curve>("curve"),
};

using CurveManagerB = binding::ClassBuilder<AnimationCurveManager>;
// Traverse is bound raw because it handles the Lua stack itself: it takes a script function and
// builds an array per entry.
const binding::Member kCurveManagerMembers[] = {
    CurveManagerB::Method<&AnimationCurveManager::GetAnimationCurve>("GetAnimationCurve"),
    CurveManagerB::Raw("Traverse", &Traverse),
    CurveManagerB::Property<&AnimationCurveManager::curveInfoList>("curveInfoList"),
};

// --- number displays and rewards ---
std::string Number(const GB3DNumber& n) {
    return n.Number();
}
// Together with Number() this makes a getter and a setter look like one property. Assigning Number
// in a script therefore runs SetNumber, the same call Util.Set3DNumber makes.
void SetNumber(GB3DNumber& n, std::string number) {
    n.SetNumber(number);
}

using NumberB = binding::ClassBuilder<GB3DNumber>;
const binding::Member kNumberMembers[] = {
    NumberB::Property<&Number, &SetNumber>("Number"),
    NumberB::Property<&GB3DNumber::TheNumber>("TheNumber"),
    NumberB::Property<&GB3DNumber::size>("size"),
    NumberB::Property<&GB3DNumber::numberImage>("numberImage"),
    NumberB::Method<&GB3DNumber::GetParent>("GetParent"),
    NumberB::Method<&GB3DNumber::CreateNumber>("CreateNumber"),
    NumberB::Method<&GB3DNumber::DestroyNumber>("DestroyNumber"),
};

using ItemB = binding::ClassBuilder<GBUiItem>;
const binding::Member kItemMembers[] = {
    ItemB::Method<&GBUiItem::Init>("Init"),         ItemB::Property<&GBUiItem::mFrom>("mFrom"),
    ItemB::Property<&GBUiItem::mTo>("mTo"),         ItemB::Property<&GBUiItem::mDelay>("mDelay"),
    ItemB::Property<&GBUiItem::mInTime>("mInTime"), ItemB::Property<&GBUiItem::mTimer>("mTimer"),
};

using FlyB = binding::ClassBuilder<GoodFlyTo>;
const binding::Member kFlyMembers[] = {
    FlyB::Method<&GoodFlyTo::GoodsFlyTo>("GoodsFlyTo"),
    FlyB::Property<&GoodFlyTo::inTime>("inTime"),
};

// --- touch and input ---
engine::GameObject* ClickTarget(const GameRayCast& r) {
    return r.ClickTarget.Get();
}
// Returned by value, so a script reads a snapshot of the list; AddTargetDis is the bound way to
// extend it.
std::vector<glm::vec3> TargetDis() {
    return GameRayCast::targetDis();
}

using RayB = binding::ClassBuilder<GameRayCast>;
const binding::Member kRayMembers[] = {
    RayB::Static<&GameRayCast::AddTargetDis>("AddTargetDis"),
    RayB::ReadOnly<&TargetDis>("targetDis"),
    RayB::ReadOnly<&ClickTarget>("ClickTarget"),
    RayB::ReadOnly<&GameRayCast::bClicked>("bClicked"),
    RayB::ReadOnly<&GameRayCast::moved>("moved"),
    RayB::ReadOnly<&GameRayCast::targetPos>("targetPos"),
};

using PressB = binding::ClassBuilder<LongPress>;
const binding::Member kPressMembers[] = {
    PressB::Method<&LongPress::AddCallback>("AddCallback"),
    PressB::Property<&LongPress::delay>("delay"),
};

using InputB = binding::ClassBuilder<InputContolSingleton>;
// TRIGGER_FIRE is the one entry scripts may write; the others are read-only.
const binding::Member kInputMembers[] = {
    InputB::ReadOnly<&InputContolSingleton::instance>("instance"),
    InputB::ReadOnly<&InputContolSingleton::MOV_DIR>("MOV_DIR"),
    InputB::ReadOnly<&InputContolSingleton::ROT_DIR>("ROT_DIR"),
    InputB::ReadOnly<&InputContolSingleton::ACTION_COMMAND>("ACTION_COMMAND"),
    InputB::Property<&InputContolSingleton::TRIGGER_FIRE>("TRIGGER_FIRE"),
    InputB::ReadOnly<&InputContolSingleton::MOVE_DELTA_X>("MOVE_DELTA_X"),
    InputB::ReadOnly<&InputContolSingleton::MOVE_DELTA_Y>("MOVE_DELTA_Y"),
    InputB::ReadOnly<&InputContolSingleton::MOVE_SCROLL_Z>("MOVE_SCROLL_Z"),
};

using ShakeB = binding::ClassBuilder<CameraShakeSingleton>;
// Util.DoSmallShake tests instance() for null before use; a script going through instance here has
// to make that check itself.
const binding::Member kShakeMembers[] = {
    ShakeB::ReadOnly<&CameraShakeSingleton::instance>("instance"),
    ShakeB::Method<&CameraShakeSingleton::DoSmallShake>("DoSmallShake"),
    ShakeB::Property<&CameraShakeSingleton::radius>("radius"),
    ShakeB::Property<&CameraShakeSingleton::smShakeTimeLen>("smShakeTimeLen"),
};

// --- tags ---
void AddCustomParas(engine::GameObject* go, std::optional<std::string> str) {
    // A missing string is passed as a null pointer, which keeps it distinct from an empty one. The
    // pointer refers to this function's own parameter and is valid only until the call returns.
    CustomParas::AddCustomParas(go, str ? &*str : nullptr);
}

using ParasB = binding::ClassBuilder<CustomParas>;
const binding::Member kParasMembers[] = {
    ParasB::Static<&AddCustomParas>("AddCustomParas"),
    ParasB::Static<&CustomParas::GetCustomParas>("GetCustomParas"),
    ParasB::Property<&CustomParas::custom>("custom"),
    ParasB::Property<&CustomParas::showStr>("showStr"),
};

using CopyB = binding::ClassBuilder<DoCopy>;
const binding::Member kCopyMembers[] = {CopyB::Method<&DoCopy::Copy>("Copy")};

// N is deduced from the array, so a member table is passed whole and its length cannot drift from
// its contents. Every class registered through here gets engine::Component as its base.
template <class T, std::size_t N>
void RegisterComponent(binding::State& state, const char* name, const binding::Member (&members)[N]) {
    state.Register(binding::ClassBuilder<T>::template Describe<engine::Component>("", name, members));
}

} // namespace

// Runs from OpenPresentation, after OpenGraphicsTypes and before OpenEnhanceScrollView. The enums
// are registered first, then the classes with their member tables.
void OpenPresentationComponents(binding::State& state) {
    // The names are listed by hand, so a new enumerator stays unknown to scripts until it is added
    // here.
    binding::RegisterEnum<MoveDirection>(state, "", "MoveDirection",
                                         {{"eNone", MoveDirection::eNone},
                                          {"eFont", MoveDirection::eFont},
                                          {"eBack", MoveDirection::eBack},
                                          {"eLeft", MoveDirection::eLeft},
                                          {"eRight", MoveDirection::eRight},
                                          {"eDrag", MoveDirection::eDrag},
                                          {"eScroll", MoveDirection::eScroll}});
    binding::RegisterEnum<RotDirection>(state, "", "RotDirection",
                                        {{"eNone", RotDirection::eNone},
                                         {"eClockwise", RotDirection::eClockwise},
                                         {"eCounterClockwise", RotDirection::eCounterClockwise}});
    binding::RegisterEnum<ActionCommand>(
        state, "", "ActionCommand", {{"eNone", ActionCommand::eNone}, {"eClick", ActionCommand::eClick}});
    RegisterComponent<GBPai>(state, "GBPai", kPaiMembers);
    // CurveInfo is a plain record and not a component, so it is described without a base and
    // bypasses RegisterComponent.
    state.Register(CurveInfoB::Describe("", "CurveInfo", kCurveInfoMembers));
    RegisterComponent<AnimationCurveManager>(state, "AnimationCurveManager", kCurveManagerMembers);
    RegisterComponent<GB3DNumber>(state, "GB3DNumber", kNumberMembers);
    RegisterComponent<GBUiItem>(state, "GBUiItem", kItemMembers);
    RegisterComponent<GoodFlyTo>(state, "GoodFlyTo", kFlyMembers);
    RegisterComponent<GameRayCast>(state, "GameRayCast", kRayMembers);
    RegisterComponent<LongPress>(state, "LongPress", kPressMembers);
    RegisterComponent<InputContolSingleton>(state, "InputContolSingleton", kInputMembers);
    RegisterComponent<CameraShakeSingleton>(state, "CameraShakeSingleton", kShakeMembers);
    RegisterComponent<CustomParas>(state, "CustomParas", kParasMembers);
    RegisterComponent<DoCopy>(state, "DoCopy", kCopyMembers);
}

} // namespace hall::presentation
