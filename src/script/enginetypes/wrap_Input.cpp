// Script registration of input (module "Engine"): Input with keys by code or name, mouse, axes and
// touches, the KeyCode and TouchPhase enumerations and the Touch record.

#include "binding/Binding.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace hall::enginetypes {

namespace {

// An empty type that gives ClassBuilder something to describe; the entries listed for it are free
// functions or static calls, so no state is kept in it.
struct InputClass {};

// The engine offers these queries for a code and for a name. A separate function for each gives
// the member table one unambiguous address to bind, where the address of the overloaded name alone
// would not do.
bool KeyByCode(engine::KeyCode key) {
    return engine::Input::GetKey(key);
}
bool KeyByName(std::string_view name) {
    return engine::Input::GetKey(name);
}
bool KeyDownByCode(engine::KeyCode key) {
    return engine::Input::GetKeyDown(key);
}
bool KeyDownByName(std::string_view name) {
    return engine::Input::GetKeyDown(name);
}
bool KeyUpByCode(engine::KeyCode key) {
    return engine::Input::GetKeyUp(key);
}
bool KeyUpByName(std::string_view name) {
    return engine::Input::GetKeyUp(name);
}
engine::Touch TouchAt(int index) {
    // The index is checked before the engine is asked. With two touches, 0 and 1 are valid, while
    // 2 throws "index 2 out of range (touchCount 2)"; with no touches every index throws.
    if (index < 0 || index >= engine::Input::TouchCount())
        throw std::out_of_range("Input.GetTouch: index " + std::to_string(index) +
                                " out of range (touchCount " + std::to_string(engine::Input::TouchCount()) +
                                ")");
    // The record is returned by value, so a script that writes to its fields changes its own copy
    // and not the engine's input.
    return engine::Input::GetTouch(index);
}
std::string InputString() {
    return engine::Input::InputString();
}

using InputB = binding::ClassBuilder<InputClass>;
// Each key query is listed twice under one script name, once by code and once by name. State such
// as anyKey or mousePosition is bound read-only, so scripts can read it but not assign it.
const binding::Member kInputMembers[] = {
    InputB::Static<&KeyByCode>("GetKey"),
    InputB::Static<&KeyByName>("GetKey"),
    InputB::Static<&KeyDownByCode>("GetKeyDown"),
    InputB::Static<&KeyDownByName>("GetKeyDown"),
    InputB::Static<&KeyUpByCode>("GetKeyUp"),
    InputB::Static<&KeyUpByName>("GetKeyUp"),
    InputB::ReadOnly<&engine::Input::AnyKey>("anyKey"),
    InputB::ReadOnly<&engine::Input::AnyKeyDown>("anyKeyDown"),
    InputB::Static<&engine::Input::GetMouseButton>("GetMouseButton"),
    InputB::Static<&engine::Input::GetMouseButtonDown>("GetMouseButtonDown"),
    InputB::Static<&engine::Input::GetMouseButtonUp>("GetMouseButtonUp"),
    InputB::ReadOnly<&engine::Input::MousePosition>("mousePosition"),
    InputB::ReadOnly<&engine::Input::MousePresent>("mousePresent"),
    InputB::ReadOnly<&engine::Input::MouseScrollDelta>("mouseScrollDelta"),
    InputB::Static<&engine::Input::GetAxis>("GetAxis"),
    InputB::Static<&engine::Input::GetAxisRaw>("GetAxisRaw"),
    InputB::ReadOnly<&engine::Input::TouchCount>("touchCount"),
    InputB::Static<&TouchAt>("GetTouch"),
    InputB::ReadOnly<&engine::Input::Touches>("touches"),
    InputB::ReadOnly<&engine::Input::TouchSupported>("touchSupported"),
    InputB::ReadOnly<&InputString>("inputString"),
};

using TouchB = binding::ClassBuilder<engine::Touch>;
// The empty constructor together with writable fields lets a script build a Touch of its own and
// fill it in.
const binding::Member kTouchMembers[] = {
    TouchB::Constructor<>(),
    TouchB::Property<&engine::Touch::fingerId>("fingerId"),
    TouchB::Property<&engine::Touch::position>("position"),
    TouchB::Property<&engine::Touch::rawPosition>("rawPosition"),
    TouchB::Property<&engine::Touch::deltaPosition>("deltaPosition"),
    TouchB::Property<&engine::Touch::deltaTime>("deltaTime"),
    TouchB::Property<&engine::Touch::tapCount>("tapCount"),
    TouchB::Property<&engine::Touch::phase>("phase"),
};

void RegisterKeyCodes(binding::State& state) {
    // Every named value of the enumeration, in code order (names live in static storage).
    std::vector<std::string> names;
    // These pairs only point at the text held in names, so the pointers are valid no longer than
    // that vector, which ends with this function.
    std::vector<std::pair<const char*, long long>> values;
    // The first pass only collects the names. All of them must be in place before any c_str() is
    // taken: growing the vector later could move its strings and leave earlier pointers dangling.
    for (int code = 0; code < engine::kKeyCodeLimit; ++code) {
        std::string_view name = engine::KeyCodeName(static_cast<engine::KeyCode>(code));
        // Codes without a name are gaps in the enumeration and are not registered.
        if (!name.empty())
            names.emplace_back(name);
    }
    // Counts named codes only, so it trails behind code. If just 8 and 9 had names, they would use
    // names[0] and names[1].
    int i = 0;
    // The second pass must apply the same test as the first, or i would run out of step and pair
    // names with the wrong codes.
    for (int code = 0; code < engine::kKeyCodeLimit; ++code)
        if (!engine::KeyCodeName(static_cast<engine::KeyCode>(code)).empty())
            values.emplace_back(names[static_cast<std::size_t>(i++)].c_str(), code);
    // The list is built at run time, so it goes to the state directly with its type id; TouchPhase
    // below has a fixed list and uses the typed helper.
    state.RegisterEnum(binding::TypeId<engine::KeyCode>(), kModule, "KeyCode", values);
}

} // namespace

void OpenInputTypes(binding::State& state) {
    RegisterKeyCodes(state);
    using engine::TouchPhase;
    // The strings are what scripts see and the values come from the engine's enumeration, so a
    // phase added there must be added here as well to have a name in scripts.
    binding::RegisterEnum<TouchPhase>(state, kModule, "TouchPhase",
                                      {{"Began", TouchPhase::Began},
                                       {"Moved", TouchPhase::Moved},
                                       {"Stationary", TouchPhase::Stationary},
                                       {"Ended", TouchPhase::Ended},
                                       {"Canceled", TouchPhase::Canceled}});
    state.Register(InputB::Describe(kModule, "Input", kInputMembers));
    state.Register(TouchB::Describe(kModule, "Touch", kTouchMembers));
}

} // namespace hall::enginetypes
