/*
 * Forwards static input queries to the current InputSystem, which is looked up on each call and
 * not kept here. Without one, reads fall back to false, zero, an empty list or an empty string.
 * The overloads taking a key name parse it to a KeyCode and then use the KeyCode overloads.
 */
#include "engine/input/Input.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/input/InputSystem.h"

#include <string>

namespace engine {

namespace {

// Logs at each failed lookup, so polling a misspelled name every frame writes an error every
// frame.
std::optional<KeyCode> Named(std::string_view name) {
    auto key = ParseKeyCode(name);
    if (!key) {
        log::Error("Input: unknown key name \"" + std::string(name) + "\"");
    }
    return key;
}

} // namespace

bool Input::GetKey(KeyCode key) {
    auto* in = InputSystem::Current();
    return in && in->GetKey(key);
}
bool Input::GetKeyDown(KeyCode key) {
    auto* in = InputSystem::Current();
    return in && in->GetKeyDown(key);
}
bool Input::GetKeyUp(KeyCode key) {
    auto* in = InputSystem::Current();
    return in && in->GetKeyUp(key);
}
bool Input::GetKey(std::string_view name) {
    auto key = Named(name);
    // The dereferenced key is a KeyCode, so this picks the other overload and does not recurse. An
    // unknown name stops before the input system is consulted.
    return key && GetKey(*key);
}
bool Input::GetKeyDown(std::string_view name) {
    auto key = Named(name);
    return key && GetKeyDown(*key);
}
bool Input::GetKeyUp(std::string_view name) {
    auto key = Named(name);
    return key && GetKeyUp(*key);
}
bool Input::AnyKey() {
    auto* in = InputSystem::Current();
    return in && in->AnyKey();
}
bool Input::AnyKeyDown() {
    auto* in = InputSystem::Current();
    return in && in->AnyKeyDown();
}
bool Input::GetMouseButton(int button) {
    auto* in = InputSystem::Current();
    return in && in->GetMouseButton(button);
}
bool Input::GetMouseButtonDown(int button) {
    auto* in = InputSystem::Current();
    return in && in->GetMouseButtonDown(button);
}
bool Input::GetMouseButtonUp(int button) {
    auto* in = InputSystem::Current();
    return in && in->GetMouseButtonUp(button);
}
glm::vec3 Input::MousePosition() {
    auto* in = InputSystem::Current();
    return in ? glm::vec3(in->MousePosition(), 0.0f) : glm::vec3(0.0f);
}
bool Input::MousePresent() {
    auto* in = InputSystem::Current();
    return in && in->MousePresent();
}
glm::vec2 Input::MouseScrollDelta() {
    auto* in = InputSystem::Current();
    return in ? in->MouseScrollDelta() : glm::vec2(0.0f);
}
float Input::GetAxis(std::string_view name) {
    auto* in = InputSystem::Current();
    return in ? in->GetAxis(name) : 0.0f;
}
float Input::GetAxisRaw(std::string_view name) {
    auto* in = InputSystem::Current();
    return in ? in->GetAxisRaw(name) : 0.0f;
}
int Input::TouchCount() {
    auto* in = InputSystem::Current();
    return in ? in->TouchCount() : 0;
}
Touch Input::GetTouch(int index) {
    auto* in = InputSystem::Current();
    // A missing system is logged here, unlike in the other reads, and a default Touch is returned.
    // Looping up to TouchCount avoids this, since that is 0 without a system.
    if (!in) {
        log::Error("Input.GetTouch: no input system");
        return Touch{};
    }
    return in->GetTouch(index);
}
std::vector<Touch> Input::Touches() {
    auto* in = InputSystem::Current();
    return in ? in->Touches() : std::vector<Touch>{};
}
bool Input::TouchSupported() {
    // Depends on the platform alone, so the answer is the same with or without an input system.
    return Application::IsMobilePlatform();
}
const std::string& Input::InputString() {
    // The function returns a reference, so the fallback string must outlive the call; a local one
    // would leave it dangling.
    static const std::string empty;
    auto* in = InputSystem::Current();
    return in ? in->InputString() : empty;
}

} // namespace engine
