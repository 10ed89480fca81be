// Script registration of the rest of the UI (module "Engine"): canvases with their scaler, group and
// raycaster, the raw image, toggle groups, the event system with its hit records, the event trigger
// with its entries, the control events (UI events, with script functions as their actions) and
// RectTransformUtility.

#include "binding/Binding.h"
#include "engine/GameObject.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/UiEventRef.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace hall::enginetypes {

namespace {

// --- canvases ---
using CanvasB = binding::ClassBuilder<engine::Canvas>;
// These are plain fields that scripts may read and write, except isRootCanvas, which comes from a
// method and so has no setter.
const binding::Member kCanvasMembers[] = {
    CanvasB::Property<&engine::Canvas::renderMode>("renderMode"),
    CanvasB::Property<&engine::Canvas::sortingOrder>("sortingOrder"),
    CanvasB::Property<&engine::Canvas::overrideSorting>("overrideSorting"),
    CanvasB::Property<&engine::Canvas::scaleFactor>("scaleFactor"),
    CanvasB::ReadOnly<&engine::Canvas::IsRootCanvas>("isRootCanvas"),
};

using ScaleMode = engine::CanvasScaler::ScaleMode;
using ScalerB = binding::ClassBuilder<engine::CanvasScaler>;
const binding::Member kScalerMembers[] = {
    ScalerB::Property<&engine::CanvasScaler::uiScaleMode>("uiScaleMode"),
    ScalerB::Property<&engine::CanvasScaler::scaleFactor>("scaleFactor"),
    ScalerB::Property<&engine::CanvasScaler::referenceResolution>("referenceResolution"),
    ScalerB::Property<&engine::CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight"),
};

using GroupB = binding::ClassBuilder<engine::CanvasGroup>;
const binding::Member kGroupMembers[] = {
    GroupB::Property<&engine::CanvasGroup::alpha>("alpha"),
    GroupB::Property<&engine::CanvasGroup::interactable>("interactable"),
    GroupB::Property<&engine::CanvasGroup::blocksRaycasts>("blocksRaycasts"),
    GroupB::Property<&engine::CanvasGroup::ignoreParentGroups>("ignoreParentGroups"),
};

using RaycasterB = binding::ClassBuilder<engine::GraphicRaycaster>;
const binding::Member kRaycasterMembers[] = {
    RaycasterB::Property<&engine::GraphicRaycaster::ignoreReversedGraphics>("ignoreReversedGraphics"),
};

// --- RawImage ---
using RawB = binding::ClassBuilder<engine::RawImage>;
const binding::Member kRawMembers[] = {
    RawB::Property<&engine::RawImage::texture>("texture"),
    RawB::Property<&engine::RawImage::uvRect>("uvRect"),
};

// --- ToggleGroup ---
using ToggleGroupB = binding::ClassBuilder<engine::ToggleGroup>;
// RegisterToggle and UnregisterToggle are bound straight to the engine methods, so scripts change
// group membership through the same calls as native code.
const binding::Member kToggleGroupMembers[] = {
    ToggleGroupB::Property<&engine::ToggleGroup::allowSwitchOff>("allowSwitchOff"),
    ToggleGroupB::Method<&engine::ToggleGroup::AnyTogglesOn>("AnyTogglesOn"),
    ToggleGroupB::Method<&engine::ToggleGroup::ActiveToggles>("ActiveToggles"),
    ToggleGroupB::Method<&engine::ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff"),
    ToggleGroupB::Method<&engine::ToggleGroup::RegisterToggle>("RegisterToggle"),
    ToggleGroupB::Method<&engine::ToggleGroup::UnregisterToggle>("UnregisterToggle"),
};

// --- EventSystem and its hits ---
/// One UI hit as scripts keep it (the graphic is valid only during its frame, so it is left out).
struct ScriptRaycastResult {
    // Held as a handle because a script may keep the result long after the raycast. The other
    // fields are plain copies and stay readable even when the object is gone.
    engine::Handle<engine::GameObject> gameObject;
    int sortingOrder = 0;
    int depth = 0;
    glm::vec2 screenPosition{0.0f};
};
engine::GameObject* ResultObject(const ScriptRaycastResult& r) {
    return r.gameObject.Get();
}
// Lets a script test a stored hit before using it; sortingOrder, depth and screenPosition are
// unaffected by the outcome.
bool ResultValid(const ScriptRaycastResult& r) {
    return static_cast<bool>(r.gameObject);
}
using ResultB = binding::ClassBuilder<ScriptRaycastResult>;
const binding::Member kResultMembers[] = {
    ResultB::ReadOnly<&ResultObject>("gameObject"),
    ResultB::ReadOnly<&ScriptRaycastResult::sortingOrder>("sortingOrder"),
    ResultB::ReadOnly<&ScriptRaycastResult::depth>("depth"),
    ResultB::ReadOnly<&ScriptRaycastResult::screenPosition>("screenPosition"),
    ResultB::ReadOnly<&ResultValid>("isValid"),
};

// Takes no instance, since the current event system is looked up globally. The pointer is passed
// on as it is, including null.
engine::EventSystem* CurrentEventSystem() {
    return engine::EventSystem::current();
}
engine::GameObject* Selected(const engine::EventSystem& self) {
    return self.currentSelectedGameObject();
}
// Serves both as the setter of currentSelectedGameObject and as the SetSelectedGameObject method,
// so the two script spellings cannot drift apart. A null object is forwarded to the engine
// unchanged.
void Select(engine::EventSystem& self, engine::GameObject* go) {
    self.SetSelectedGameObject(go);
}
// The pointer id is optional for scripts: leaving it out asks the engine about id -1, while
// passing 0 asks about id 0.
bool PointerOver(const engine::EventSystem& self, std::optional<int> pointerId) {
    return self.IsPointerOverGameObject(pointerId.value_or(-1));
}
// Converts each engine hit into the script form, keeping the engine's order. No hits give an empty
// vector, not an error.
std::vector<ScriptRaycastResult> RaycastAll(const engine::EventSystem& self, const glm::vec2& screenPoint) {
    std::vector<ScriptRaycastResult> out;
    for (const engine::RaycastResult& r : self.RaycastAll(screenPoint))
        out.push_back({r.gameObject, r.sortingOrder, r.depth, r.screenPosition});
    return out;
}
using SystemB = binding::ClassBuilder<engine::EventSystem>;
const binding::Member kSystemMembers[] = {
    SystemB::ReadOnly<&CurrentEventSystem>("current"),
    SystemB::Property<&Selected, &Select>("currentSelectedGameObject"),
    SystemB::Property<&engine::EventSystem::pixelDragThreshold>("pixelDragThreshold"),
    SystemB::Method<&Select>("SetSelectedGameObject"),
    SystemB::Method<&PointerOver>("IsPointerOverGameObject"),
    SystemB::Method<&RaycastAll>("RaycastAll"),
};

// --- EventTrigger ---
/// One entry of a trigger as scripts hold it: the trigger by handle and the event type.
struct TriggerEntryRef {
    // A handle instead of a pointer to the entry, so destruction of the trigger is noticed at the
    // next access.
    engine::Handle<engine::EventTrigger> trigger;
    engine::EventTriggerType eventID = engine::EventTriggerType::PointerClick;

    // Finds the entry again by event type on every use, so no entry pointer has to survive changes
    // to the trigger's list. Because the lookup is get-or-add, it has no "entry not found" case;
    // the only failure raised here is a destroyed trigger.
    engine::EventTrigger::Entry& Get() const {
        engine::EventTrigger* t = trigger.Get();
        if (!t)
            throw std::runtime_error("the EventTrigger of this entry was destroyed");
        return t->GetOrAddEntry(eventID);
    }
};
engine::EventTriggerType EntryId(const TriggerEntryRef& e) {
    return e.eventID;
}
/// Pointer events reach the script as PointerEventData, the others as BaseEventData (copies).
int EntryAddListener(TriggerEntryRef& e, binding::FunctionRef fn) {
    // Tested before Get() so that a nil listener is refused without touching the trigger or adding
    // an entry to it.
    if (!fn.Live())
        throw std::invalid_argument("AddListener: the listener is nil");
    // The lambda captures its own copy of the function reference, because fn is a parameter that
    // ends with this call while the listener stays registered. The returned id is what
    // RemoveListener takes.
    return e.Get().callback.AddListener([fn](engine::BaseEventData& data) {
        // The callback signature only promises BaseEventData, so the dynamic type decides what the
        // script sees. A PointerEventData passes the cast and keeps its pointer fields; for other
        // data the cast gives null and the base form is sent.
        if (auto* pointer = dynamic_cast<engine::PointerEventData*>(&data))
            fn.CallIfLive(*pointer);
        else
            fn.CallIfLive(data);
    });
}
// Expects the id that AddListener returned for this same event type, since the lookup goes to the
// callback of that type's entry. The engine's result is handed back to the script.
bool EntryRemoveListener(TriggerEntryRef& e, int id) {
    return e.Get().callback.RemoveListener(id);
}
void EntryRemoveAll(TriggerEntryRef& e) {
    e.Get().callback.RemoveAllListeners();
}
// Goes through Get() like the other members, so even reading the count uses the get-or-add lookup
// and throws once the trigger is destroyed. The cast narrows the engine's count to the int that
// scripts receive.
int EntryCount(const TriggerEntryRef& e) {
    return static_cast<int>(e.Get().callback.ListenerCount());
}
using EntryB = binding::ClassBuilder<TriggerEntryRef>;
// The Skeletal wrapper also has an EntryB and a kEntryMembers, for a different type. Both sets sit
// in unnamed namespaces, so they coexist only while the two sources are compiled as separate
// translation units.
const binding::Member kEntryMembers[] = {
    EntryB::ReadOnly<&EntryId>("eventID"),
    EntryB::Method<&EntryAddListener>("AddListener"),
    EntryB::Method<&EntryRemoveListener>("RemoveListener"),
    EntryB::Method<&EntryRemoveAll>("RemoveAllListeners"),
    EntryB::ReadOnly<&EntryCount>("listenerCount"),
};

TriggerEntryRef GetOrAddEntry(engine::EventTrigger& self, engine::EventTriggerType type) {
    // The returned reference is dropped on purpose: the call makes the entry exist now, so it
    // shows up in triggers even if the script never adds a listener.
    self.GetOrAddEntry(type);
    return {engine::Handle<engine::EventTrigger>(&self), type};
}
// Builds a new vector on each read, so a script that edits the returned list does not change the
// trigger itself. Empty slots in the engine's list are skipped, which means the result can be
// shorter than that list.
std::vector<TriggerEntryRef> Triggers(engine::EventTrigger& self) {
    std::vector<TriggerEntryRef> out;
    for (const auto& entry : self.triggers)
        if (entry)
            out.push_back({engine::Handle<engine::EventTrigger>(&self), entry->eventID});
    return out;
}
using TriggerB = binding::ClassBuilder<engine::EventTrigger>;
const binding::Member kTriggerMembers[] = {
    TriggerB::Method<&GetOrAddEntry>("GetOrAddEntry"),
    TriggerB::ReadOnly<&Triggers>("triggers"),
};

// --- RectTransformUtility (screen-space canvases: the camera argument is accepted and not needed) ---
struct RectUtilityClass {};
// Returns a success flag together with the converted point. The flag says only that the rectangle
// had a frame, not that the point lies inside it; use RectangleContainsScreenPoint for that.
std::tuple<bool, glm::vec2> ScreenPointToLocal(const engine::RectTransform& rect,
                                               const glm::vec2& screenPoint, engine::Camera* /*camera*/) {
    std::optional<engine::UiFrame> frame = rect.Frame();
    // Without a frame there is nothing to convert against. The zero vector is a filler that looks
    // the same as a real hit on the local origin, so callers must check the flag first.
    if (!frame)
        return {false, glm::vec2(0.0f)};
    return {true, frame->ScreenToLocal(screenPoint)};
}
// A transform without a screen rectangle contains no point, so that case gives false instead of an
// error.
bool ContainsScreenPoint(const engine::RectTransform& rect, const glm::vec2& screenPoint,
                         engine::Camera* /*camera*/) {
    std::optional<engine::UiRect> r = rect.ScreenRect();
    return r && r->Contains(screenPoint);
}
// The camera matters here, unlike in the two functions above. With null, the world x and y are
// returned as they are, so (120, 45, 7) becomes (120, 45); with a camera, its projection is used
// and the z component is dropped.
glm::vec2 WorldToScreenPoint(engine::Camera* camera, const glm::vec3& world) {
    if (!camera)
        return {world.x, world.y}; // screen-space canvases: world units are pixels
    const glm::vec3 p = camera->WorldToScreenPoint(world);
    return {p.x, p.y};
}
using RectUtilityB = binding::ClassBuilder<RectUtilityClass>;
// Registered as statics because the class is an empty tag with no instance to call on. The script
// names are longer than the C++ ones, so search for both when changing a function.
const binding::Member kRectUtilityMembers[] = {
    RectUtilityB::Static<&ScreenPointToLocal>("ScreenPointToLocalPointInRectangle"),
    RectUtilityB::Static<&ContainsScreenPoint>("RectangleContainsScreenPoint"),
    RectUtilityB::Static<&WorldToScreenPoint>("WorldToScreenPoint"),
};

// --- UI events ---
template <class... Args>
void RegisterUiEvent(binding::State& state, const char* name) {
    using E = UiEventRef<Args...>;
    using B = binding::ClassBuilder<E>;
    // Each argument list instantiates its own copy of this array, and static storage keeps it
    // valid after the function returns. The "template" keyword is required because B depends on
    // Args; without it the compiler would read the following "<" as less-than.
    static const binding::Member members[] = {
        B::template Method<&E::AddListener>("AddListener"),
        B::template Method<&E::RemoveListener>("RemoveListener"),
        B::template Method<&E::RemoveAllListeners>("RemoveAllListeners"),
        B::template Method<&E::Invoke>("Invoke"),
        B::template ReadOnly<&E::ListenerCount>("listenerCount"),
    };
    state.Register(B::Describe(kModule, name, members));
}

} // namespace

// One script class is registered per argument list, as every UiEventRef instantiation is a
// separate C++ type. An event with another signature needs its own line here. The types must match
// exactly: a string event declared with std::string by value would not be the const std::string&
// class registered below.
void OpenUiEvents(binding::State& state) {
    RegisterUiEvent<>(state, "UIEvent");
    RegisterUiEvent<bool>(state, "UIEvent_bool");
    RegisterUiEvent<int>(state, "UIEvent_int");
    RegisterUiEvent<float>(state, "UIEvent_float");
    RegisterUiEvent<const std::string&>(state, "UIEvent_string");
    RegisterUiEvent<glm::vec2>(state, "UIEvent_Vector2");
}

void OpenUiExtras(binding::State& state) {
    using engine::RenderMode;
    // The script names are spelled out by hand in these enum tables, so a new enumerator stays
    // unknown to scripts until it is added to its list.
    binding::RegisterEnum<RenderMode>(state, kModule, "RenderMode",
                                      {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                       {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                       {"WorldSpace", RenderMode::WorldSpace}});
    binding::RegisterEnum<ScaleMode>(state, kModule, "ScaleMode",
                                     {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                                      {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
    using engine::EventTriggerType;
    binding::RegisterEnum<EventTriggerType>(
        state, kModule, "EventTriggerType",
        {{"PointerEnter", EventTriggerType::PointerEnter},
         {"PointerExit", EventTriggerType::PointerExit},
         {"PointerDown", EventTriggerType::PointerDown},
         {"PointerUp", EventTriggerType::PointerUp},
         {"PointerClick", EventTriggerType::PointerClick},
         {"Drag", EventTriggerType::Drag},
         {"Drop", EventTriggerType::Drop},
         {"Scroll", EventTriggerType::Scroll},
         {"UpdateSelected", EventTriggerType::UpdateSelected},
         {"Select", EventTriggerType::Select},
         {"Deselect", EventTriggerType::Deselect},
         {"InitializePotentialDrag", EventTriggerType::InitializePotentialDrag},
         {"BeginDrag", EventTriggerType::BeginDrag},
         {"EndDrag", EventTriggerType::EndDrag}});
    // The template argument of Describe names the engine base class: engine::Component for most of
    // these types, but engine::Graphic for RawImage. Types described without one are the
    // value-like hit and entry objects and the static utility class.
    state.Register(CanvasB::Describe<engine::Component>(kModule, "Canvas", kCanvasMembers));
    state.Register(ScalerB::Describe<engine::Component>(kModule, "CanvasScaler", kScalerMembers));
    state.Register(GroupB::Describe<engine::Component>(kModule, "CanvasGroup", kGroupMembers));
    state.Register(RaycasterB::Describe<engine::Component>(kModule, "GraphicRaycaster", kRaycasterMembers));
    state.Register(RawB::Describe<engine::Graphic>(kModule, "RawImage", kRawMembers));
    state.Register(ToggleGroupB::Describe<engine::Component>(kModule, "ToggleGroup", kToggleGroupMembers));
    state.Register(ResultB::Describe(kModule, "RaycastResult", kResultMembers));
    state.Register(SystemB::Describe<engine::Component>(kModule, "EventSystem", kSystemMembers));
    state.Register(EntryB::Describe(kModule, "EventTriggerEntry", kEntryMembers));
    state.Register(TriggerB::Describe<engine::Component>(kModule, "EventTrigger", kTriggerMembers));
    state.Register(RectUtilityB::Describe(kModule, "RectTransformUtility", kRectUtilityMembers));
}

} // namespace hall::enginetypes
