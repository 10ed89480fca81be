#pragma once
// A desktop window showing the rendered frames (`hallhost --window`). Each frame starts by handing the
// window's events to the input system (mouse, fingers, keys, typed text; the close button asks the
// application to quit) and ends by drawing the scene and showing it. The window has the screen's size
// and follows it. Only the video and event parts of SDL are used, so audio output may share SDL.

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

class Engine;
class InputSystem;

/// The window could not be opened (no display, or SDL failed); the message says why.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Window {
public:
    /// Opens the window on the current display; throws WindowError without one.
    Window(Engine& engine, InputSystem& input, const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// True while a window is open in this process (the system clipboard is reachable then).
    static bool IsOpen();
    /// Frames shown so far.
    long long FramesShown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace engine
