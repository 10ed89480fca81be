#pragma once
// Canvases and the components that shape hit-testing below them.

#include "engine/Component.h"

#include <glm/glm.hpp>

namespace engine {

class GameObject;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

/// The root of a UI tree. A root canvas spans the screen (every render mode is laid out as an overlay
/// headless); canvases are hit-tested in sorting order. A nested canvas is a plain rectangle of its
/// parent unless it overrides sorting, which makes it draw (and hit-test) in its own order.
class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;
    /// Screen pixels per canvas unit (>0); a root canvas is screen size / scaleFactor units wide.
    float scaleFactor = 1.0f;

    /// True for a canvas without a canvas above it.
    bool IsRootCanvas() const;
    /// The nearest canvas at or above this one that starts a drawing group (root or overriding).
    const Canvas* SortingRoot() const;
    /// The order this canvas draws in: its sorting root's.
    int EffectiveSortingOrder() const { return SortingRoot()->sortingOrder; }

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// Groups the controls below it: blocksRaycasts false lets pointers pass through, interactable false
/// makes every control below it non-interactable. ignoreParentGroups stops the walk upwards.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// Marks a canvas as hit-tested; a canvas with a disabled raycaster takes no pointer hits. (Canvases
/// without one are hit-tested too.)
class GraphicRaycaster : public Component {
public:
    bool ignoreReversedGraphics = true;

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// Clips what is below it to its rectangle: points outside do not hit the graphics below.
class RectMask2D : public Component {
protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// Clips like RectMask2D (the mask's graphic shape is its rectangle headless).
class Mask : public Component {
public:
    bool showMaskGraphic = true;

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// The nearest canvas at or above the object, or null.
Canvas* FindCanvas(const GameObject& object);
/// True when every enabled CanvasGroup on or above the object lets raycasts through.
bool GroupsBlockRaycasts(const GameObject& object);
/// True when every enabled CanvasGroup on or above the object allows interaction.
bool GroupsAllowInteraction(const GameObject& object);

} // namespace engine
