#pragma once
// One finger on the screen as the input state reports it for a frame.

#include <glm/glm.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};      // screen pixels, origin bottom-left
    glm::vec2 rawPosition{0.0f};   // where the finger went down
    glm::vec2 deltaPosition{0.0f}; // movement since the previous frame
    float deltaTime = 0;           // seconds since the previous frame
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

} // namespace engine
