// LuaBehaviour's binding operations: script functions on UI controls, pointer-event slots and
// animation events, their removal and release, and the small device helpers.
//
// Every listener holds its own copy of the function reference; ClearClick releases the shared
// reference, so a control that outlives this component calls nothing afterwards.

#include "binding/Binding.h"
#include "binding/ScriptGuard.h"
#include "device/Clipboard.h"
#include "engine/Log.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletalAnimation.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/listeners/AnimEventListener.h"
#include "script/listeners/EventTriggerListener.h"

#include <cmath>
#include <cstdint>

namespace hall {

namespace {

// Attaches script functions to a scene object in one repeated pattern: find the control or
// listener, stop with a warning if it is missing, hook up a closure over f, then Record f in
// OnEvents. When the event fires, the closure goes through CallBound, which skips a released
// function and logs a script error. OnEvents is thus the list ClearClick walks to silence what was
// bound, so a new binding operation must Record its function too. The map `buttons` is separate
// bookkeeping: CheckEvents fills it and RemoveClick empties it, and neither touches a listener or
// OnEvents.
constexpr const char* kNullObject = "go == null ";

/// The control of type T on go, or null with the warning for a null object or a missing control.
template <class T>
T* ControlOf(engine::GameObject* go, const char* operation, const char* control) {
    // The null test comes first because both the lookup and the second warning dereference go.
    // Callers only need to test the result, since the reason is already logged here.
    if (!go) {
        engine::log::Warning(kNullObject);
        return nullptr;
    }
    T* found = go->GetComponent<T>();
    if (!found)
        engine::log::Warning(std::string("LuaBehaviour.") + operation + ": \"" + go->Name() + "\" has no " +
                             control + "; nothing bound");
    return found;
}

/// Calls f with the arguments, logging a script error under the operation's name.
template <class... Args>
void CallBound(const char* where, const binding::FunctionRef& f, Args&&... args) {
    // The liveness test happens at call time, not at binding time, so a listener attached long ago
    // turns into a no-op as soon as its function is released.
    binding::GuardScriptCall(where, [&] { f.CallIfLive(std::forward<Args>(args)...); });
}

/// A slot delegate calling f with the object that raised the event.
EventTriggerListener::VoidDelegate SlotDelegate(binding::FunctionRef f, const char* where) {
    // The delegate keeps `where` as a bare pointer, so it must outlive the slot; the trigger
    // operations pass string literals. The object passed to the script is the one the listener
    // reports, so no handle to go is captured.
    return [f = std::move(f), where](engine::GameObject* raiser) { CallBound(where, f, raiser); };
}

/// Lua identity of a function as a number (the registry keeps it alive while referenced).
std::int32_t IdentityHash(const binding::FunctionRef& f) {
    // An empty or released reference has no function to push and answers 0. CheckEvents uses the
    // result only in its log text, so that 0 never decides whether two functions are equal.
    lua_State* L = f.StateL();
    if (!L || !f.Live())
        return 0;
    // Must be created before the Push, so that the pushed function is dropped again when the scope
    // ends and the Lua stack keeps its height.
    binding::StackRestore restore(L);
    f.Push(L);
    const auto address = reinterpret_cast<std::uintptr_t>(lua_topointer(L, -1));
    const std::uint64_t wide = address;
    // Folds the upper half of a 64-bit address into the lower half instead of cutting it off:
    // 0x00007F1200001000 gives 0x00001000 ^ 0x00007F12 = 0x00006F12. A 32-bit address has a zero
    // upper half and passes unchanged.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide ^ (wide >> 32)));
}

} // namespace

// AddListener adds to what is already there, so binding twice to one button calls both functions
// on a click. f is recorded only once the button is found; a failed lookup leaves OnEvents
// untouched.
void LuaBehaviour::AddClick(engine::GameObject* go, binding::FunctionRef f) {
    auto* button = ControlOf<engine::Button>(go, "AddClick", "button");
    if (!button)
        return;
    // The closure holds a handle rather than the raw pointer and resolves it when the click
    // arrives, because the listener may run long after this call.
    engine::Handle<engine::GameObject> target(go);
    button->onClick.AddListener([f, target] { CallBound("LuaBehaviour.AddClick", f, target.Get()); });
    Record(f);
}

// The script function receives the object first and the new text second, so one function can serve
// several input fields and tell them apart.
void LuaBehaviour::AddValueChangeEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* input = ControlOf<engine::InputField>(go, "AddValueChangeEvent", "input field");
    if (!input)
        return;
    engine::Handle<engine::GameObject> target(go);
    input->onValueChanged.AddListener([f, target](const std::string& text) {
        CallBound("LuaBehaviour.AddValueChangeEvent", f, target.Get(), text);
    });
    Record(f);
}

// Same argument order as AddValueChangeEvent, but hooked to the end of editing, so the script gets
// the text once per edit instead of at each change.
void LuaBehaviour::AddEndEditEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* input = ControlOf<engine::InputField>(go, "AddEndEditEvent", "input field");
    if (!input)
        return;
    engine::Handle<engine::GameObject> target(go);
    input->onEndEdit.AddListener([f, target](const std::string& text) {
        CallBound("LuaBehaviour.AddEndEditEvent", f, target.Get(), text);
    });
    Record(f);
}

// The script receives only the value, without the object; the toggle and slider operations do the
// same. A function shared between several such controls can't tell which one moved.
void LuaBehaviour::AddScrollbarEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* bar = ControlOf<engine::Scrollbar>(go, "AddScrollbarEvent", "scrollbar");
    if (!bar)
        return;
    bar->onValueChanged.AddListener(
        [f](float value) { CallBound("LuaBehaviour.AddScrollbarEvent", f, value); });
    Record(f);
}

void LuaBehaviour::AddToggleEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* toggle = ControlOf<engine::Toggle>(go, "AddToggleEvent", "toggle");
    if (!toggle)
        return;
    toggle->onValueChanged.AddListener([f](bool isOn) { CallBound("LuaBehaviour.AddToggleEvent", f, isOn); });
    Record(f);
}

void LuaBehaviour::AddSliderEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* slider = ControlOf<engine::Slider>(go, "AddSliderEvent", "slider");
    if (!slider)
        return;
    slider->onValueChanged.AddListener(
        [f](float value) { CallBound("LuaBehaviour.AddSliderEvent", f, value); });
    Record(f);
}

// Passes the object and then the scroll position as a two-component vector, unlike the scrollbar
// and slider, which pass a single number.
void LuaBehaviour::AddScrollRectValueChangeEvent(engine::GameObject* go, binding::FunctionRef f) {
    auto* scroll = ControlOf<engine::ScrollRect>(go, "AddScrollRectValueChangeEvent", "scroll view");
    if (!scroll)
        return;
    engine::Handle<engine::GameObject> target(go);
    scroll->onValueChanged.AddListener([f, target](glm::vec2 position) {
        CallBound("LuaBehaviour.AddScrollRectValueChangeEvent", f, target.Get(), position);
    });
    Record(f);
}

namespace {

/// The pointer-event listener of go (added when missing), or null with the reason logged.
EventTriggerListener* ListenerOf(engine::GameObject* go, const char* operation) {
    if (!go) {
        engine::log::Warning(kNullObject);
        return nullptr;
    }
    EventTriggerListener* listener = EventTriggerListener::Get(go);
    if (!listener)
        engine::log::Warning(std::string("LuaBehaviour.") + operation + ": \"" + go->Name() +
                             "\" can take no pointer-event listener; nothing bound");
    return listener;
}

} // namespace

// Generates one member function per pointer slot. #Operation turns the name into text, which joins
// the literal before it: AddTriggerUpEvent logs its script errors as
// "LuaBehaviour.AddTriggerUpEvent". The slot is assigned, not added to, so a second binding
// replaces the first on that object; the replaced function still sits in OnEvents until
// ClearClick.
#define HALL_TRIGGER_OPERATION(Operation, slot)                                                              \
    void LuaBehaviour::Operation(engine::GameObject* go, binding::FunctionRef f) {                           \
        EventTriggerListener* listener = ListenerOf(go, #Operation);                                         \
        if (!listener)                                                                                       \
            return;                                                                                          \
        listener->slot = SlotDelegate(f, "LuaBehaviour." #Operation);                                        \
        Record(f);                                                                                           \
    }

// onClick is the one slot of these seven that RemoveTriggerEvent leaves alone; binding again
// through AddTriggerClickEvent replaces it.
HALL_TRIGGER_OPERATION(AddTriggerClickEvent, onClick)
HALL_TRIGGER_OPERATION(AddTriggerDownEvent, onDown)
HALL_TRIGGER_OPERATION(AddTriggerEnterEvent, onEnter)
HALL_TRIGGER_OPERATION(AddTriggerExitEvent, onExit)
HALL_TRIGGER_OPERATION(AddTriggerUpEvent, onUp)
HALL_TRIGGER_OPERATION(AddTriggerSelectEvent, onSelect)
HALL_TRIGGER_OPERATION(AddTriggerUpdateSelectEvent, onUpdateSelect)

#undef HALL_TRIGGER_OPERATION

void LuaBehaviour::RemoveTriggerEvent(engine::GameObject* go) {
    if (!go) {
        engine::log::Warning(kNullObject);
        return;
    }
    // Looks the component up directly instead of through ListenerOf, which would add a listener
    // just to clear it. No listener means nothing to remove, so that case is silent.
    EventTriggerListener* listener = go->GetComponent<EventTriggerListener>();
    if (!listener)
        return;
    // Emptying the slots drops only the delegates. The functions they held stay recorded in
    // OnEvents and are released by ClearClick.
    listener->onDown = nullptr;
    listener->onEnter = nullptr;
    listener->onExit = nullptr;
    listener->onUp = nullptr;
    listener->onSelect = nullptr;
    listener->onUpdateSelect = nullptr;
}

void LuaBehaviour::RemoveClick(engine::GameObject* go) {
    if (!go) {
        engine::log::Warning(kNullObject);
        return;
    }
    // The bare name: entries made by CheckEvents (name + count) are not found here. Hall scripts rely
    // on that: removing a button's click keeps the handlers CheckEvents added, which go with the
    // behaviour itself.
    auto it = buttons.find(go->Name());
    if (it == buttons.end())
        return;
    // Release comes before the erase because erasing destroys only this copy, while releasing also
    // silences the other copies of the same reference.
    it->second.Release();
    buttons.erase(it);
}

void LuaBehaviour::ClearClick() {
    // Iterates by reference so that the assignment below changes the vector itself. The size never
    // shrinks here; places emptied by an earlier call are skipped, which makes repeated calls
    // harmless.
    for (binding::FunctionRef& f : OnEvents) {
        if (f.Empty())
            continue;
        f.Release();
        f = binding::FunctionRef();
    }
}

// Only does the bookkeeping: it attaches no listener and does not Record f. A null go answers
// false without a log line, while a duplicate answers false with one.
bool LuaBehaviour::CheckEvents(engine::GameObject* go, binding::FunctionRef f) {
    if (!go)
        return false;
    const std::string& name = go->Name();
    const std::int32_t hash = IdentityHash(f);
    for (const auto& [key, existing] : buttons) {
        // The name is searched anywhere in the key, because keys carry a count at the end: "Shop"
        // matches "Shop0", and also "ShopList1". A match counts as a duplicate only if both
        // references are live and hold the same function, so a released entry does not block a new
        // registration.
        if (key.find(name) != std::string::npos && existing.Live() && f.Live() && existing.SameFunction(f)) {
            engine::log::Error("绑定事件重复=" + name + std::to_string(hash));
            return false;
        }
    }
    // The count is taken before the insertion: with two entries present, "Shop" is stored as
    // "Shop2". This lets one object hold several different functions.
    std::string key = name + std::to_string(buttons.size());
    auto [it, inserted] = buttons.try_emplace(key, f);
    if (!inserted) {
        // Only reachable when names and counts run together ("A1" + "0" vs "A" + "10"): keep no
        // orphaned reference.
        it->second.Release();
        it->second = f;
    }
    return true;
}

void LuaBehaviour::AddAnimatorEvent(engine::GameObject* go, const std::string& animName, float time,
                                    binding::FunctionRef f) {
    if (!go) {
        engine::log::Warning(kNullObject);
        return;
    }
    AnimEventListener* listener = AnimEventListener::Get(go);
    if (!listener)
        return;
    engine::Handle<engine::GameObject> target(go);
    // The animation event itself is dropped and the script gets only the object. f is recorded
    // only if AddEvent accepts the clip and time, so a refused event leaves nothing in OnEvents.
    if (listener->AddEvent(animName, time, [f, target](const engine::AnimationEvent*) {
            CallBound("LuaBehaviour.AddAnimatorEvent", f, target.Get());
        }))
        Record(f); // released with the others at destruction
}

// Addresses the event by clip name and time, so pass the same values as to AddAnimatorEvent. The
// function stays in OnEvents until ClearClick.
void LuaBehaviour::RemoveAnimatorEvent(engine::GameObject* go, const std::string& animName, float time) {
    if (!go) {
        engine::log::Warning(kNullObject);
        return;
    }
    if (AnimEventListener* listener = AnimEventListener::Get(go))
        listener->RemoveEvent(animName, time);
}

void LuaBehaviour::SetSpineGreAnimation(engine::GameObject* go, int clipindex, const std::string& clipname,
                                        bool loop) {
    auto* graphic =
        ControlOf<engine::SkeletalAnimationGraphic>(go, "SetSpineGreAnimation", "skeletal-animation graphic");
    if (graphic)
        graphic->AnimationState().SetAnimation(clipindex, clipname, loop);
}

void LuaBehaviour::SetSpineGreAnimationTimeScale(engine::GameObject* go, float time) {
    auto* graphic = ControlOf<engine::SkeletalAnimationGraphic>(go, "SetSpineGreAnimationTimeScale",
                                                                "skeletal-animation graphic");
    if (!graphic)
        return;
    // NaN and the infinities are refused and the previous scale stays in force. Zero and negative
    // values are finite and pass through.
    if (!std::isfinite(time)) {
        engine::log::Error(
            "LuaBehaviour.SetSpineGreAnimationTimeScale: the time scale must be a finite number");
        return;
    }
    graphic->AnimationState().timeScale = time;
}

void LuaBehaviour::SetCopyString(const std::string& copyString) {
    ClipboardPlugin::Instance()->SetText(copyString);
}

void LuaBehaviour::OpenTouchScreenKeyboard() {
    engine::TouchScreenKeyboard::Open("", engine::TouchScreenKeyboardType::Default);
}

} // namespace hall
