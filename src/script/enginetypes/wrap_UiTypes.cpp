// Script registration of the UI classes (module "Engine"): event data, the controls (Selectable,
// Button, Toggle, Slider, Scrollbar, ScrollRect, InputField, Dropdown) and graphics (Graphic, Text,
// Image). Control events are bound through LuaBehaviour; here scripts read and set the values.

#include "binding/Binding.h"
#include "engine/Color.h"
#include "engine/assets/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/UiEventRef.h"
#include "script/enginetypes/ValueTables.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace hall::enginetypes {

namespace {

// --- event data: copies owned by Lua (a script may keep one past the event) ---
using BaseDataB = binding::ClassBuilder<engine::BaseEventData>;
// used can be written as a plain field as well as set through Use. PointerEventData gets these
// entries too, because OpenUiTypes names BaseEventData as its base.
const binding::Member kBaseDataMembers[] = {
    BaseDataB::Property<&engine::BaseEventData::used>("used"),
    BaseDataB::Method<&engine::BaseEventData::Use>("Use"),
    BaseDataB::Property<&engine::BaseEventData::selectedObject>("selectedObject"),
};

// The cast lets a script compare the button with a number; OpenUiTypes registers no enum for it.
// Inside this namespace the bare name Button means this function, so the control has to be written
// engine::Button, as kButtonMembers does.
int Button(const engine::PointerEventData& self) {
    return static_cast<int>(self.button);
}
// Flattens the raycast result: pointerCurrentRaycast gives the script the hit GameObject itself,
// and the result's other fields stay out of its reach. The stored handle is resolved on each read,
// so the answer can change if a script keeps the event data.
engine::GameObject* CurrentRaycastObject(const engine::PointerEventData& self) {
    return self.pointerCurrentRaycast.gameObject.Get();
}

using PointerB = binding::ClassBuilder<engine::PointerEventData>;
// Members bound by a plain field pointer can be read and written. button and pointerCurrentRaycast
// go through the functions above, because the script gets a converted value, and are read-only
// since no function converts back.
const binding::Member kPointerMembers[] = {
    PointerB::Property<&engine::PointerEventData::pointerId>("pointerId"),
    PointerB::ReadOnly<&Button>("button"),
    PointerB::Property<&engine::PointerEventData::position>("position"),
    PointerB::Property<&engine::PointerEventData::delta>("delta"),
    PointerB::Property<&engine::PointerEventData::pressPosition>("pressPosition"),
    PointerB::Property<&engine::PointerEventData::scrollDelta>("scrollDelta"),
    PointerB::Property<&engine::PointerEventData::clickTime>("clickTime"),
    PointerB::Property<&engine::PointerEventData::clickCount>("clickCount"),
    PointerB::Property<&engine::PointerEventData::dragging>("dragging"),
    PointerB::Property<&engine::PointerEventData::pointerPress>("pointerPress"),
    PointerB::Property<&engine::PointerEventData::rawPointerPress>("rawPointerPress"),
    PointerB::Property<&engine::PointerEventData::pointerDrag>("pointerDrag"),
    PointerB::Property<&engine::PointerEventData::pointerEnter>("pointerEnter"),
    PointerB::ReadOnly<&CurrentRaycastObject>("pointerCurrentRaycast"),
    PointerB::ReadOnly<&engine::PointerEventData::IsPointerMoving>("IsPointerMoving"),
};

// --- graphics ---
engine::Color GetColor(const engine::Graphic& self) {
    // Reads the field directly; only the write has to go through the engine, see SetColor.
    return self.color;
}
// Calls the engine's setter and does not assign the color field. Binding the field like
// raycastTarget would store the new colour but skip whatever the setter does on a change.
void SetColor(engine::Graphic& self, const engine::Color& c) {
    self.SetColor(c);
}

using GraphicB = binding::ClassBuilder<engine::Graphic>;
// Text and Image name Graphic as their base, so color and raycastTarget are declared once here and
// not repeated in their tables. rectTransform and canvas can be read but not replaced from a
// script.
const binding::Member kGraphicMembers[] = {
    GraphicB::Property<&GetColor, &SetColor>("color"),
    GraphicB::Property<&engine::Graphic::raycastTarget>("raycastTarget"),
    GraphicB::ReadOnly<&engine::Graphic::rectTransform>("rectTransform"),
    GraphicB::ReadOnly<&engine::Graphic::canvas>("canvas"),
};

// Returns a copy, so the script's string does not depend on the Text staying alive or keeping its
// content.
std::string TextOf(const engine::Text& self) {
    return self.text;
}
// Takes the string by value and moves it on, so the text converted from Lua is not copied a second
// time. The write goes through SetText, as with SetColor.
void SetTextOf(engine::Text& self, std::string text) {
    self.SetText(std::move(text));
}
// Exists so that fontSize can pair a field read with the engine's SetFontSize; a binding of the
// bare field would bypass that setter.
int FontSize(const engine::Text& self) {
    return self.fontSize;
}

using TextB = binding::ClassBuilder<engine::Text>;
// Two kinds of entry: text and fontSize are written through engine setters, the other five
// straight into the field. If the engine gains a setter for one of those five, its entry has to
// become a getter and setter pair, or script writes will bypass it.
const binding::Member kTextMembers[] = {
    TextB::Property<&TextOf, &SetTextOf>("text"),
    TextB::Property<&FontSize, &engine::Text::SetFontSize>("fontSize"),
    TextB::Property<&engine::Text::font>("font"),
    TextB::Property<&engine::Text::fontStyle>("fontStyle"),
    TextB::Property<&engine::Text::alignment>("alignment"),
    TextB::Property<&engine::Text::lineSpacing>("lineSpacing"),
    TextB::Property<&engine::Text::supportRichText>("supportRichText"),
};

using ImageB = binding::ClassBuilder<engine::Image>;
// fillAmount is the one value here with an engine getter and setter; the rest are bare fields.
// SetNativeSize is a method because it performs an action and has no value to read back.
const binding::Member kImageMembers[] = {
    ImageB::Property<&engine::Image::FillAmount, &engine::Image::SetFillAmount>("fillAmount"),
    ImageB::Property<&engine::Image::preserveAspect>("preserveAspect"),
    ImageB::Property<&engine::Image::sprite>("sprite"),
    ImageB::Property<&engine::Image::type>("type"),
    ImageB::Property<&engine::Image::fillMethod>("fillMethod"),
    ImageB::Property<&engine::Image::fillOrigin>("fillOrigin"),
    ImageB::Property<&engine::Image::fillClockwise>("fillClockwise"),
    ImageB::Method<&engine::Image::SetNativeSize>("SetNativeSize"),
};

// --- controls ---
using SpriteStateB = binding::ClassBuilder<engine::SpriteState>;
// The only table in this file with a Constructor: a script can build a SpriteState from nothing,
// fill in the sprites and assign it to a control's spriteState.
const binding::Member kSpriteStateMembers[] = {
    SpriteStateB::Constructor<>(),
    SpriteStateB::Property<&engine::SpriteState::highlightedSprite>("highlightedSprite"),
    SpriteStateB::Property<&engine::SpriteState::pressedSprite>("pressedSprite"),
    SpriteStateB::Property<&engine::SpriteState::selectedSprite>("selectedSprite"),
    SpriteStateB::Property<&engine::SpriteState::disabledSprite>("disabledSprite"),
};

// Resolves the stored handle to a pointer for the binding; SetTargetGraphic does the reverse.
engine::Graphic* TargetGraphic(const engine::Selectable& self) {
    return self.targetGraphic.Get();
}
// Stores a handle, not the raw pointer, so the control does not own the graphic it tints or swaps.
void SetTargetGraphic(engine::Selectable& self, engine::Graphic* graphic) {
    self.targetGraphic = engine::Handle<engine::Graphic>(graphic);
    // Has to follow the store: run before it, the transition would still be applied to the
    // previous graphic.
    self.ApplyTransition();
}
// Returns a copy. To change one sprite, a script reads the state, sets for example pressedSprite
// on it and assigns the whole state back, which ends in SetSpriteState.
engine::SpriteState GetSpriteState(const engine::Selectable& self) {
    return self.spriteState;
}
/// A copy goes in, as with any value: changing the copy a script read changes nothing.
void SetSpriteState(engine::Selectable& self, const engine::SpriteState& state) {
    // Replaces the four sprites together, so a sprite left unset in the given state is unset in
    // the control as well.
    self.spriteState = state;
    // Reapplied at once so that the look follows the new sprites without waiting for the next
    // change of state.
    self.ApplyTransition();
}
// Paired with SetTransition so that a write does more than store the field; the value is one of
// those registered as Transition in OpenUiTypes.
engine::SelectableTransition GetTransition(const engine::Selectable& self) {
    return self.transition;
}
// Follows the same pattern as the two setters above: store first, then ApplyTransition, which has
// to see the new mode.
void SetTransition(engine::Selectable& self, engine::SelectableTransition transition) {
    self.transition = transition;
    self.ApplyTransition();
}

using SelectableB = binding::ClassBuilder<engine::Selectable>;
// Button, Toggle, Slider, Scrollbar, InputField and Dropdown name Selectable as their base and so
// share these entries. The three setters above end in ApplyTransition; interactable goes straight
// to the engine's own setter.
const binding::Member kSelectableMembers[] = {
    SelectableB::Property<&TargetGraphic, &SetTargetGraphic>("targetGraphic"),
    SelectableB::Property<&GetTransition, &SetTransition>("transition"),
    SelectableB::Property<&GetSpriteState, &SetSpriteState>("spriteState"),
    SelectableB::Property<&engine::Selectable::IsInteractable, &engine::Selectable::SetInteractable>(
        "interactable"),
    SelectableB::Method<&engine::Selectable::Select>("Select"),
};

using ButtonB = binding::ClassBuilder<engine::Button>;
// onClick is read-only: a script can get at the event through EventOf but cannot put another one
// in its place. The other controls expose their events in the same way.
const binding::Member kButtonMembers[] = {
    ButtonB::Method<&engine::Button::OnPointerClick>("OnPointerClick"),
    ButtonB::ReadOnly<&EventOf<engine::Button, &engine::Button::onClick>>("onClick"),
};

// Turns the handle from Group() into a pointer; SetToggleGroup wraps the pointer again.
engine::ToggleGroup* ToggleGroupOf(const engine::Toggle& toggle) {
    return toggle.Group().Get();
}
// Joins or changes the group through SetGroup, so the engine handles the change of membership and
// no field is written behind its back.
void SetToggleGroup(engine::Toggle& toggle, engine::ToggleGroup* group) {
    toggle.SetGroup(engine::Handle<engine::ToggleGroup>(group));
}

using ToggleB = binding::ClassBuilder<engine::Toggle>;
// Two ways to change the state: assigning isOn runs SetIsOn, while SetIsOnWithoutNotify is a
// method a script calls with the new state. Both lead to the state that isOn reads.
const binding::Member kToggleMembers[] = {
    ToggleB::Property<&engine::Toggle::IsOn, &engine::Toggle::SetIsOn>("isOn"),
    ToggleB::Method<&engine::Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify"),
    ToggleB::Property<&ToggleGroupOf, &SetToggleGroup>("group"),
    ToggleB::ReadOnly<&EventOf<engine::Toggle, &engine::Toggle::onValueChanged>>("onValueChanged"),
};

/// Values reach sliders and bars only when finite (no NaN into a layout).
void CheckFinite(float value, const char* what) {
    // isfinite turns down NaN and both infinities. The range is not checked: 1e30 passes here and
    // is left to the control's SetValue. The prefix names the property, as in "Slider.value: the
    // value must be a finite number".
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(what) + ": the value must be a finite number");
}
// The check comes first, so a rejected value throws before the slider is touched and its old value
// stays.
void SetSliderValue(engine::Slider& self, float value) {
    CheckFinite(value, "Slider.value");
    self.SetValue(value);
}
// Same order as SetSliderValue; only the name in the message differs.
void SetScrollbarValue(engine::Scrollbar& self, float value) {
    CheckFinite(value, "Scrollbar.value");
    self.SetValue(value);
}

using SliderB = binding::ClassBuilder<engine::Slider>;
// value pairs the engine's getter with SetSliderValue, which adds the finite check. value and
// normalizedValue are two views of one position, so writing one changes what the other reads.
const binding::Member kSliderMembers[] = {
    SliderB::Property<&engine::Slider::Value, &SetSliderValue>("value"),
    SliderB::Property<&engine::Slider::MinValue, &engine::Slider::SetMinValue>("minValue"),
    SliderB::Property<&engine::Slider::MaxValue, &engine::Slider::SetMaxValue>("maxValue"),
    SliderB::Property<&engine::Slider::WholeNumbers, &engine::Slider::SetWholeNumbers>("wholeNumbers"),
    SliderB::Property<&engine::Slider::NormalizedValue, &engine::Slider::SetNormalizedValue>(
        "normalizedValue"),
    SliderB::ReadOnly<&EventOf<engine::Slider, &engine::Slider::onValueChanged>>("onValueChanged"),
};

using ScrollbarB = binding::ClassBuilder<engine::Scrollbar>;
// As with the slider, value is written through the checked setter of this file, while size and
// numberOfSteps go directly to the engine's setters.
const binding::Member kScrollbarMembers[] = {
    ScrollbarB::Property<&engine::Scrollbar::Value, &SetScrollbarValue>("value"),
    ScrollbarB::Property<&engine::Scrollbar::Size, &engine::Scrollbar::SetSize>("size"),
    ScrollbarB::Property<&engine::Scrollbar::NumberOfSteps, &engine::Scrollbar::SetNumberOfSteps>(
        "numberOfSteps"),
    ScrollbarB::ReadOnly<&EventOf<engine::Scrollbar, &engine::Scrollbar::onValueChanged>>("onValueChanged"),
};

using ScrollRectB = binding::ClassBuilder<engine::ScrollRect>;
// Three ways to reach one scroll position: normalizedPosition covers both axes, the other two one
// axis each. horizontal and vertical are separate plain fields and do not hold a position.
const binding::Member kScrollRectMembers[] = {
    ScrollRectB::Property<&engine::ScrollRect::NormalizedPosition,
                          &engine::ScrollRect::SetNormalizedPosition>("normalizedPosition"),
    ScrollRectB::Property<&engine::ScrollRect::HorizontalNormalizedPosition,
                          &engine::ScrollRect::SetHorizontalNormalizedPosition>(
        "horizontalNormalizedPosition"),
    ScrollRectB::Property<&engine::ScrollRect::VerticalNormalizedPosition,
                          &engine::ScrollRect::SetVerticalNormalizedPosition>("verticalNormalizedPosition"),
    ScrollRectB::Property<&engine::ScrollRect::horizontal>("horizontal"),
    ScrollRectB::Property<&engine::ScrollRect::vertical>("vertical"),
    ScrollRectB::ReadOnly<&EventOf<engine::ScrollRect, &engine::ScrollRect::onValueChanged>>(
        "onValueChanged"),
};

// Gives a copy of the current text, so a script can keep it while the user goes on typing.
std::string InputText(const engine::InputField& self) {
    return self.GetText();
}
// Goes through SetText, with the string moved in and not copied.
void SetInputText(engine::InputField& self, std::string text) {
    self.SetText(std::move(text));
}

using InputB = binding::ClassBuilder<engine::InputField>;
// isFocused is read-only: a script changes focus with ActivateInputField and DeactivateInputField.
// characterLimit and readOnly are bare fields, so writing them runs no engine code at that moment.
const binding::Member kInputMembers[] = {
    InputB::Property<&InputText, &SetInputText>("text"),
    InputB::Property<&engine::InputField::characterLimit>("characterLimit"),
    InputB::Property<&engine::InputField::readOnly>("readOnly"),
    InputB::ReadOnly<&engine::InputField::IsFocused>("isFocused"),
    InputB::Method<&engine::InputField::ActivateInputField>("ActivateInputField"),
    InputB::Method<&engine::InputField::DeactivateInputField>("DeactivateInputField"),
    InputB::ReadOnly<&EventOf<engine::InputField, &engine::InputField::onValueChanged>>("onValueChanged"),
    InputB::ReadOnly<&EventOf<engine::InputField, &engine::InputField::onEndEdit>>("onEndEdit"),
};

using DropdownB = binding::ClassBuilder<engine::Dropdown>;
// options is a list of texts, read and replaced as a whole. Changing the list a script has read
// does not reach the control; it has to be assigned back, or entries added with AddOptions.
const binding::Member kDropdownMembers[] = {
    DropdownB::Property<&engine::Dropdown::Value, &engine::Dropdown::SetValue>("value"),
    DropdownB::Property<&engine::Dropdown::OptionTexts, &engine::Dropdown::SetOptionTexts>("options"),
    DropdownB::Method<&engine::Dropdown::AddOptions>("AddOptions"),
    DropdownB::Method<&engine::Dropdown::ClearOptions>("ClearOptions"),
    DropdownB::Method<&engine::Dropdown::RefreshShownValue>("RefreshShownValue"),
    DropdownB::ReadOnly<&EventOf<engine::Dropdown, &engine::Dropdown::onValueChanged>>("onValueChanged"),
};

} // namespace

// Keep the order when adding a type: a base is registered before the types that name it, and enums
// come before the classes whose properties use them. The member tables have static storage, so
// they outlive this call.
void OpenUiTypes(binding::State& state) {
    state.Register(BaseDataB::Describe(kModule, "BaseEventData", kBaseDataMembers));
    // The template argument names the base, which is how used, Use and selectedObject reach
    // pointer events.
    state.Register(PointerB::Describe<engine::BaseEventData>(kModule, "PointerEventData", kPointerMembers));

    // Comes before Text and Image, which name Graphic as their base.
    state.Register(GraphicB::Describe<engine::Component>(kModule, "Graphic", kGraphicMembers));
    using engine::FillMethod;
    using engine::FontStyle;
    using engine::ImageType;
    using engine::TextAnchor;
    // Each row pairs the script name with the C++ enumerator, so the numbers stay those of the
    // engine. An enumerator added there is unknown to scripts until it gets a row here.
    binding::RegisterEnum<TextAnchor>(state, kModule, "TextAnchor",
                                      {{"UpperLeft", TextAnchor::UpperLeft},
                                       {"UpperCenter", TextAnchor::UpperCenter},
                                       {"UpperRight", TextAnchor::UpperRight},
                                       {"MiddleLeft", TextAnchor::MiddleLeft},
                                       {"MiddleCenter", TextAnchor::MiddleCenter},
                                       {"MiddleRight", TextAnchor::MiddleRight},
                                       {"LowerLeft", TextAnchor::LowerLeft},
                                       {"LowerCenter", TextAnchor::LowerCenter},
                                       {"LowerRight", TextAnchor::LowerRight}});
    binding::RegisterEnum<FontStyle>(state, kModule, "FontStyle",
                                     {{"Normal", FontStyle::Normal},
                                      {"Bold", FontStyle::Bold},
                                      {"Italic", FontStyle::Italic},
                                      {"BoldAndItalic", FontStyle::BoldAndItalic}});
    binding::RegisterEnum<ImageType>(state, kModule, "ImageType",
                                     {{"Simple", ImageType::Simple},
                                      {"Sliced", ImageType::Sliced},
                                      {"Tiled", ImageType::Tiled},
                                      {"Filled", ImageType::Filled}});
    // Covers fillMethod only; no enum is registered here for fillOrigin.
    binding::RegisterEnum<FillMethod>(state, kModule, "FillMethod",
                                      {{"Horizontal", FillMethod::Horizontal},
                                       {"Vertical", FillMethod::Vertical},
                                       {"Radial90", FillMethod::Radial90},
                                       {"Radial180", FillMethod::Radial180},
                                       {"Radial360", FillMethod::Radial360}});
    state.Register(TextB::Describe<engine::Graphic>(kModule, "Text", kTextMembers));
    state.Register(ImageB::Describe<engine::Graphic>(kModule, "Image", kImageMembers));

    using engine::SelectableTransition;
    // The script name is Transition, shorter than the C++ type's: a script writes
    // Engine.Transition.SpriteSwap.
    binding::RegisterEnum<SelectableTransition>(state, kModule, "Transition",
                                                {{"None", SelectableTransition::None},
                                                 {"ColorTint", SelectableTransition::ColorTint},
                                                 {"SpriteSwap", SelectableTransition::SpriteSwap},
                                                 {"Animation", SelectableTransition::Animation}});
    // A value type with no base; registered ahead of Selectable, which hands it out through
    // spriteState.
    state.Register(SpriteStateB::Describe(kModule, "SpriteState", kSpriteStateMembers));
    // Registered before the six controls that name it as their base.
    state.Register(SelectableB::Describe<engine::Component>(kModule, "Selectable", kSelectableMembers));
    state.Register(ButtonB::Describe<engine::Selectable>(kModule, "Button", kButtonMembers));
    state.Register(ToggleB::Describe<engine::Selectable>(kModule, "Toggle", kToggleMembers));
    state.Register(SliderB::Describe<engine::Selectable>(kModule, "Slider", kSliderMembers));
    state.Register(ScrollbarB::Describe<engine::Selectable>(kModule, "Scrollbar", kScrollbarMembers));
    // Derives from Component, not Selectable, so it has no interactable, transition or Select.
    state.Register(ScrollRectB::Describe<engine::Component>(kModule, "ScrollRect", kScrollRectMembers));
    state.Register(InputB::Describe<engine::Selectable>(kModule, "InputField", kInputMembers));
    state.Register(DropdownB::Describe<engine::Selectable>(kModule, "Dropdown", kDropdownMembers));
}

} // namespace hall::enginetypes
