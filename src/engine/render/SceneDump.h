#pragma once
// The scene tree as JSON, for script authors checking a layout: every loaded scene's objects with
// their names, active flags, components and, for objects under a canvas, the screen rectangle
// (pixels, origin bottom-left).

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace engine {

class GameObject;
class SceneManager;

nlohmann::json DumpScene(const SceneManager& scenes);
/// "Root/Child/Object": the object's path from its scene root.
std::string ObjectPath(const GameObject& object);

} // namespace engine
