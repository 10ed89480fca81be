// Registration of the UI types that lay out, clip and route events.
#include "engine/ui/UiRegistrationParts.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace detail {

// Each component type is registered under the name that scene files use for it, followed by the
// fields they can hold. The order of the types here carries no dependency between them.
void RegisterUiLayout(ComponentRegistry& registry) {
    // The anchored position goes through its setter, while the anchors, pivot and size are written
    // directly.
    registry.Register<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Property<glm::vec2>("anchoredPosition", &RectTransform::AnchoredPosition,
                             &RectTransform::SetAnchoredPosition);
    // CollectUiDrawGroups reads sortingOrder and overrideSorting: a nested canvas gets a drawing
    // group of its own only with overrideSorting.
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
    // Apart from this field, the component's enabled state matters: a disabled raycaster takes its
    // canvas's group out of hit-testing.
    registry.Register<GraphicRaycaster>("GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
    // Registered without fields: being present on an object is all that is stored here. The same
    // goes for EventTrigger below.
    registry.Register<RectMask2D>("RectMask2D");
    registry.Register<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);
    registry.Register<EventSystem>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("doubleClickTime", &EventSystem::doubleClickTime);
    registry.Register<EventTrigger>("EventTrigger");
}

} // namespace detail

} // namespace engine
