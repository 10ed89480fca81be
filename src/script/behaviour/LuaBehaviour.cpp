// LuaBehaviour's moments: creation, frames, pointer events, the public entry points and destruction.

#include "script/behaviour/LuaBehaviour.h"

#include "binding/Binding.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "script/LuaManager.h"
#include "script/ScriptCall.h"

#include <glm/glm.hpp>

namespace hall {

// While this is false the member CallMethod answers nullopt without reaching the scripts.
// CallCustomUpdate and OnTriggerEnter go straight to hall::CallMethod and do not consult it.
bool LuaBehaviour::initialize = false;
// The behaviour whose Awake ran last. It is cleared only by that same object, so destroying an
// older one leaves the newer one in place.
LuaBehaviour* LuaBehaviour::instance = nullptr;

namespace {

/// A copy of a host value handed to the script (Lua owns it), so a script that keeps it never holds
/// a pointer into a frame that is over. Nil when there is no runtime or the type is not registered.
template <class T>
binding::Value CopyForScript(const T& value) {
    LuaManager* manager = FindLuaManager();
    binding::State* state = manager ? manager->lua() : nullptr;
    if (!state || !state->IsOpen())
        return {};
    lua_State* L = state->L();
    // Puts the Lua stack back on every way out, including the failure return; the returned Value
    // is made before that happens.
    binding::StackRestore restore(L);
    try {
        binding::PushNewInline<T>(L, *state, value);
    } catch (const std::exception& e) {
        engine::log::Warning(std::string("LuaBehaviour: cannot hand the value to scripts: ") + e.what());
        return {};
    }
    return binding::Value::FromStack(L, -1, state->Life());
}

} // namespace

// Repeats the check in OnDestroy so that the static pointer cannot dangle if the object goes away
// without that call.
LuaBehaviour::~LuaBehaviour() {
    if (instance == this)
        instance = nullptr;
}

// An explicit luaObjName wins over the object's name. A "(Clone)" in the result is left in here;
// ScriptFunctionName strips it later.
std::string LuaBehaviour::ModuleName() const {
    if (!luaObjName.empty())
        return luaObjName;
    return gameObject() ? gameObject()->Name() : std::string();
}

std::optional<binding::Values> LuaBehaviour::CallMethod(std::string_view func,
                                                        std::span<const binding::Value> args) {
    if (!initialize)
        return std::nullopt;
    return hall::CallMethod(ModuleName(), func, args);
}

void LuaBehaviour::Awake() {
    instance = this;
    // Any tag containing "Fish", such as "BigFish", shares the one module "Fish". This must
    // precede the call below, so that Fish.Awake is the function that runs.
    if (gameObject()->Tag().find("Fish") != std::string::npos)
        luaObjName = "Fish";
    CallMethod("Awake", binding::Value::Object(gameObject()));
}

void LuaBehaviour::Start() {
    CallMethod("Start");
}

void LuaBehaviour::OnEnable() {
    CallMethod("OnEnable", binding::Value::Object(gameObject()));
}

// A custom update function replaces the module's own Update rather than running beside it.
void LuaBehaviour::Update() {
    if (luaUpdateFunction.empty())
        CallMethod("Update");
    else
        CallCustomUpdate();
}

// Splits "Enemy.Tick.Fast" at the first dot into "Enemy" and "Tick.Fast", then cuts the latter to
// "Tick", so Enemy.Tick is called. Unlike the plain Update, it receives the game object, since the
// module may serve many objects.
void LuaBehaviour::CallCustomUpdate() {
    const std::size_t dot = luaUpdateFunction.find('.');
    if (dot == std::string::npos)
        return; // a name without a module would fail every frame
    const std::string module = luaUpdateFunction.substr(0, dot);
    std::string function = luaUpdateFunction.substr(dot + 1);
    if (std::size_t next = function.find('.'); next != std::string::npos)
        function.resize(next); // further pieces are ignored
    hall::CallMethod(module, function, binding::Value::Object(gameObject()));
}

void LuaBehaviour::LateUpdate() {
    CallMethod("LateUpdate");
}

void LuaBehaviour::OnDestroy() {
    // Clicks are cleared and a full collection runs before the script's OnDestroy, so whatever
    // that function lets go of waits for a later collection.
    ReleaseForDestroy();
    CallMethod("OnDestroy");
    if (instance == this)
        instance = nullptr;
}

void LuaBehaviour::ReleaseForDestroy() {
    ClearClick();
    ClearMemory();
    engine::log::Info("~" + (gameObject() ? gameObject()->Name() : std::string()) + " was destroy!");
}

// A full cycle runs for each destroyed behaviour, so destroying many at once costs as many
// collections.
void LuaBehaviour::ClearMemory() {
    if (LuaManager* manager = FindLuaManager())
        manager->LuaGC();
}

void LuaBehaviour::CallWithEventData(std::string_view func, const engine::PointerEventData& eventData) {
    if (!initialize)
        return; // no copy for a call that cannot happen
    // The script gets its own copy of the event data, so changes it makes do not reach the
    // engine's event.
    CallMethod(func, CopyForScript(eventData));
}

void LuaBehaviour::OnBeginDrag(engine::PointerEventData& eventData) {
    CallWithEventData("OnBeginDrag", eventData);
}
void LuaBehaviour::OnDrag(engine::PointerEventData& eventData) {
    CallWithEventData("OnDrag", eventData);
}
void LuaBehaviour::OnEndDrag(engine::PointerEventData& eventData) {
    CallWithEventData("OnEndDrag", eventData);
}
void LuaBehaviour::OnDrop(engine::PointerEventData& eventData) {
    CallWithEventData("OnDrop", eventData);
}
void LuaBehaviour::OnPointerClick(engine::PointerEventData& eventData) {
    CallWithEventData("OnPointerClick", eventData);
}

// The call goes to the module named by triggerObjName, not to this behaviour's own module, and
// passes the other collider's object. An empty name turns trigger events off.
void LuaBehaviour::OnTriggerEnter(engine::Collider& other) {
    if (triggerObjName.empty())
        return;
    hall::CallMethod(triggerObjName, "OnTriggerEnter", binding::Value::Object(other.gameObject()));
}

void LuaBehaviour::OnClick() {
    CallMethod("OnClick");
}

// Reaches the same script function as OnClick above, but with the object as argument; a script's
// OnClick may therefore receive nil.
void LuaBehaviour::OnClickEvent(engine::GameObject* go) {
    CallMethod("OnClick", binding::Value::Object(go));
}

void LuaBehaviour::CallAnimationState(std::string_view func, engine::Animator* animator,
                                      const engine::AnimatorStateInfo& stateInfo, int layerIndex) {
    if (!initialize)
        return;
    // The animator is passed as a host object, while the state info is copied because the
    // reference is only known to be valid during this call.
    CallMethod(func, binding::Value::Object(animator), CopyForScript(stateInfo), layerIndex);
}

void LuaBehaviour::AnimationOnStateEnter(engine::Animator* animator,
                                         const engine::AnimatorStateInfo& stateInfo, int layerIndex) {
    CallAnimationState("AnimationOnStateEnter", animator, stateInfo, layerIndex);
}
void LuaBehaviour::AnimationOnStateExit(engine::Animator* animator,
                                        const engine::AnimatorStateInfo& stateInfo, int layerIndex) {
    CallAnimationState("AnimationOnStateExit", animator, stateInfo, layerIndex);
}
void LuaBehaviour::AnimationOnStateMove(engine::Animator* animator,
                                        const engine::AnimatorStateInfo& stateInfo, int layerIndex) {
    CallAnimationState("AnimationOnStateMove", animator, stateInfo, layerIndex);
}

void LuaBehaviour::AnimationOnPlyerOver(const std::string& str) {
    // The turn about the object's own Y axis happens on every call, even while initialize is false
    // and the script call is skipped.
    transform()->Rotate(glm::vec3(0.0f, 1.0f, 0.0f), 12.0f, engine::Space::Self);
    CallMethod("AnimationOnPlyerOver", str);
}

void LuaBehaviour::OnRayCast(const std::string& name) {
    CallMethod("OnRayCast", name);
}

// The script names drop the "On" here and in OnLoadScenePercent: the module must define
// LoadSceneFinish and LoadScenePercent.
void LuaBehaviour::OnLoadSceneFinish() {
    CallMethod("LoadSceneFinish", 1);
}

void LuaBehaviour::OnLoadScenePercent(float per) {
    CallMethod("LoadScenePercent", per);
}

// Takes effect at the target's next Update; an empty text brings back the module's own Update. A
// null object or one without a LuaBehaviour is ignored.
void LuaBehaviour::AddLuaBehaviourUpdate(engine::GameObject* go, const std::string& up) {
    if (LuaBehaviour* behaviour = go ? go->GetComponent<LuaBehaviour>() : nullptr)
        behaviour->luaUpdateFunction = up;
}

// Redirects later script calls to another module, and an empty name returns to the object's own
// name. A name set before Awake is overwritten there if the tag contains "Fish".
void LuaBehaviour::SetLuaBehaviourLuaObjName(engine::GameObject* go, const std::string& name) {
    if (LuaBehaviour* behaviour = go ? go->GetComponent<LuaBehaviour>() : nullptr)
        behaviour->luaObjName = name;
}

} // namespace hall
