#pragma once
// Hit-testing of UI graphics at a screen point, in drawing order: canvases by sorting order (later
// roots above earlier ones on ties), inside a canvas by hierarchy order (children above their
// parents, later siblings above earlier ones). Hits come topmost first.

#include "engine/ui/EventData.h"

#include <glm/glm.hpp>
#include <vector>

namespace engine {

class SceneManager;

std::vector<RaycastResult> RaycastUi(const SceneManager& scenes, glm::vec2 screenPoint);

} // namespace engine
