#pragma once
// Registers the UI component types and their fields, so scene files and templates can hold them.

namespace engine {

class ComponentRegistry;

/// RectTransform, Canvas, CanvasGroup, GraphicRaycaster, RectMask2D, Mask, Text, Image, RawImage,
/// Button, Toggle, ToggleGroup, Slider, Scrollbar, ScrollRect, InputField, Dropdown, EventSystem,
/// EventTrigger, SkeletalAnimationGraphic. Call once after creating the engine.
void RegisterUiComponents(ComponentRegistry& registry);

} // namespace engine
