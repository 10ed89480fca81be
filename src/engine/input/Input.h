#pragma once
// Static reads of the current input system (InputSystem::Current()), for components and scripts.
// Without an input system every key is up, there is no mouse and no touch.

#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace engine {

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    /// By key name (see ParseKeyCode); an unknown name logs an error and reads false.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool AnyKey();
    static bool AnyKeyDown();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    /// Screen pixels, origin bottom-left, z = 0.
    static glm::vec3 MousePosition();
    static bool MousePresent();
    static glm::vec2 MouseScrollDelta();
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static int TouchCount();
    static Touch GetTouch(int index);
    static std::vector<Touch> Touches();
    static bool TouchSupported();
    static const std::string& InputString();
};

} // namespace engine
