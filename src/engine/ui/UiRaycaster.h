#pragma once
// Hit-testing of UI graphics at a screen point, in drawing order: canvases by sorting order (later
// roots above earlier ones on ties), inside a canvas by hierarchy order (children above their
// parents, later siblings above earlier ones). Hits come topmost first.

#include "engine/ui/EventData.h"

#include <glm/glm.hpp>
#include <vector>

namespace engine {

class Canvas;
class Graphic;
class SceneManager;

/// The graphics of one canvas that starts a drawing group (a root canvas or one overriding sorting).
struct UiDrawGroup {
    const Canvas* canvas = nullptr;
    int sortingOrder = 0;
    bool hitTested = true;
    std::vector<Graphic*> graphics; // drawing order
};

/// Every active graphic below enabled canvases of the loaded scenes, grouped and ordered as drawn
/// (each graphic's depth is written). The renderer draws this order; the raycaster hits it backwards.
std::vector<UiDrawGroup> CollectUiDrawGroups(const SceneManager& scenes);

std::vector<RaycastResult> RaycastUi(const SceneManager& scenes, glm::vec2 screenPoint);

} // namespace engine
