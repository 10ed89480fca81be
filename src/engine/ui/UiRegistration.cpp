#include "engine/ui/UiRegistration.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletalAnimation.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace engine {

namespace {

template <class T>
ComponentTypeBuilder<T>& GraphicFields(ComponentTypeBuilder<T>& b) {
    return b.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

template <class T>
ComponentTypeBuilder<T>& SelectableFields(ComponentTypeBuilder<T>& b) {
    return b.Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("transition", &Selectable::transition);
}

} // namespace

void RegisterUiComponents(ComponentRegistry& registry) {
    registry.Register<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Property<glm::vec2>("anchoredPosition", &RectTransform::AnchoredPosition,
                             &RectTransform::SetAnchoredPosition);

    registry.Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("scaleFactor", &Canvas::scaleFactor);
    registry.Register<CanvasScaler>("CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    registry.Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    registry.Register<GraphicRaycaster>("GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
    registry.Register<RectMask2D>("RectMask2D");
    registry.Register<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);

    auto text = registry.Register<Text>("Text");
    GraphicFields(text)
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Property<int>(
            "fontSize", [](const Text& t) { return t.fontSize; }, &Text::SetFontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("alignment", &Text::alignment)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("supportRichText", &Text::supportRichText);
    auto image = registry.Register<Image>("Image");
    GraphicFields(image)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Property<float>("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect);
    auto rawImage = registry.Register<RawImage>("RawImage");
    GraphicFields(rawImage).Field("uvRect", &RawImage::uvRect);

    auto button = registry.Register<Button>("Button");
    SelectableFields(button);
    auto toggle = registry.Register<Toggle>("Toggle");
    SelectableFields(toggle)
        .Field("graphic", &Toggle::graphic)
        .Property<Handle<ToggleGroup>>("group", &Toggle::Group, &Toggle::SetGroup)
        .Property<bool>("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify);
    registry.Register<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);

    auto slider = registry.Register<Slider>("Slider");
    SelectableFields(slider)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Property<float>("minValue", &Slider::MinValue, &Slider::SetMinValue)
        .Property<float>("maxValue", &Slider::MaxValue, &Slider::SetMaxValue)
        .Property<bool>("wholeNumbers", &Slider::WholeNumbers, &Slider::SetWholeNumbers)
        .Property<float>("value", &Slider::Value, &Slider::SetValueWithoutNotify);
    auto scrollbar = registry.Register<Scrollbar>("Scrollbar");
    SelectableFields(scrollbar)
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Property<float>("size", &Scrollbar::Size, &Scrollbar::SetSize)
        .Property<int>("numberOfSteps", &Scrollbar::NumberOfSteps, &Scrollbar::SetNumberOfSteps)
        .Property<float>("value", &Scrollbar::Value, &Scrollbar::SetValueWithoutNotify);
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
    auto dropdown = registry.Register<Dropdown>("Dropdown");
    SelectableFields(dropdown)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Property<std::vector<std::string>>("options", &Dropdown::OptionTexts, &Dropdown::SetOptionTexts)
        .Property<int>("value", &Dropdown::Value, &Dropdown::SetValueWithoutNotify);

    registry.Register<EventSystem>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("doubleClickTime", &EventSystem::doubleClickTime);
    registry.Register<EventTrigger>("EventTrigger");
    auto skeletal = registry.Register<SkeletalAnimationGraphic>("SkeletalAnimationGraphic");
    GraphicFields(skeletal)
        .Field("animationNames", &SkeletalAnimationGraphic::animationNames)
        .Field("animationDurations", &SkeletalAnimationGraphic::animationDurations)
        .Field("startingAnimation", &SkeletalAnimationGraphic::startingAnimation)
        .Field("startingLoop", &SkeletalAnimationGraphic::startingLoop)
        .Field("timeScale", &SkeletalAnimationGraphic::timeScale);
}

} // namespace engine
