// Registration of the UI controls: buttons, toggles, sliders, scroll views, input fields and dropdowns.
#include "engine/ui/UiRegistrationParts.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace engine {

namespace {

// Adds the fields shared by the controls derived from Selectable and returns the same builder, so
// the caller can chain its own fields after them. T is deduced from the builder.
template <class T>
ComponentTypeBuilder<T>& SelectableFields(ComponentTypeBuilder<T>& b) {
    return b.Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("transition", &Selectable::transition);
}

} // namespace

namespace detail {

// The strings are the names scene files and templates hold, so renaming one cuts off data stored
// under the old name. Field gives direct access to a member; Property goes through a getter and
// setter where a write has to do more.
void RegisterUiControls(ComponentRegistry& registry) {
    auto button = registry.Register<Button>("Button");
    SelectableFields(button);
    // Writing isOn does not run this toggle's own onValueChanged, but group members it turns off
    // do run theirs. The group goes through SetGroup, which moves the registration from the old
    // group to the new one.
    auto toggle = registry.Register<Toggle>("Toggle");
    SelectableFields(toggle)
        .Field("graphic", &Toggle::graphic)
        .Property<Handle<ToggleGroup>>("group", &Toggle::Group, &Toggle::SetGroup)
        .Property<bool>("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify);
    // The list of toggles is not a field: it is rebuilt at run time as toggles are enabled or
    // given a group.
    registry.Register<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // The value is clamped to the range in force when it is set, so the range and wholeNumbers are
    // listed before it. With the default range 0..1, a 50 written first would end as 1.
    auto slider = registry.Register<Slider>("Slider");
    SelectableFields(slider)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Property<float>("minValue", &Slider::MinValue, &Slider::SetMinValue)
        .Property<float>("maxValue", &Slider::MaxValue, &Slider::SetMaxValue)
        .Property<bool>("wholeNumbers", &Slider::WholeNumbers, &Slider::SetWholeNumbers)
        .Property<float>("value", &Slider::Value, &Slider::SetValueWithoutNotify);
    // As with the slider, numberOfSteps is listed before value because it decides which positions
    // the value can take.
    auto scrollbar = registry.Register<Scrollbar>("Scrollbar");
    SelectableFields(scrollbar)
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Property<float>("size", &Scrollbar::Size, &Scrollbar::SetSize)
        .Property<int>("numberOfSteps", &Scrollbar::NumberOfSteps, &Scrollbar::SetNumberOfSteps)
        .Property<float>("value", &Scrollbar::Value, &Scrollbar::SetValueWithoutNotify);
    // ScrollRect goes without SelectableFields, and its entries are all plain fields.
    registry.Register<ScrollRect>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);
    auto inputField = registry.Register<InputField>("InputField");
    SelectableFields(inputField)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("contentType", &InputField::contentType)
        .Field("lineType", &InputField::lineType)
        .Field("keyboardType", &InputField::keyboardType)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("readOnly", &InputField::readOnly)
        .Property<std::string>("text", &InputField::GetText, &InputField::SetTextWithoutNotify);
    // The options are exposed as a list of strings through OptionTexts and SetOptionTexts, and are
    // listed before the value that selects among them.
    auto dropdown = registry.Register<Dropdown>("Dropdown");
    SelectableFields(dropdown)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Property<std::vector<std::string>>("options", &Dropdown::OptionTexts, &Dropdown::SetOptionTexts)
        .Property<int>("value", &Dropdown::Value, &Dropdown::SetValueWithoutNotify);
}

} // namespace detail

} // namespace engine
