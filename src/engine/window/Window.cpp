/*
 * Shows rendered frames in an SDL window and feeds its events to the input system. The constructor
 * opens the libraries, starts SDL video, creates the window and then registers two callbacks: a
 * feeder that runs Pump and a frame-end hook that runs Show. Both work on the one Impl, whose
 * width and height are set by Fit and used for mapping event positions as well as for drawing. The
 * destructor removes the callbacks before the window goes. A process-wide counter tells other code
 * whether a window is open.
 */
#include "engine/window/Window.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/LazyLibrary.h"
#include "engine/render/Renderer.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <optional>

namespace engine {

namespace {

// Counts fully constructed windows: it rises as the constructor's last step, so a constructor that
// throws leaves it unchanged.
std::atomic<int> g_openWindows{0};

// SDL is opened with the first window: a headless run never maps the display libraries.
struct WindowCalls {
    platform::LazyLibrary& library = platform::Sdl2Library();
    HALL_LAZY_FUNCTION(library, SDL_ConvertPixels);
    HALL_LAZY_FUNCTION(library, SDL_CreateWindow);
    HALL_LAZY_FUNCTION(library, SDL_DestroyWindow);
    HALL_LAZY_FUNCTION(library, SDL_GetCurrentVideoDriver);
    HALL_LAZY_FUNCTION(library, SDL_GetError);
    HALL_LAZY_FUNCTION(library, SDL_GetWindowSurface);
    HALL_LAZY_FUNCTION(library, SDL_InitSubSystem);
    HALL_LAZY_FUNCTION(library, SDL_LockSurface);
    HALL_LAZY_FUNCTION(library, SDL_PollEvent);
    HALL_LAZY_FUNCTION(library, SDL_QuitSubSystem);
    HALL_LAZY_FUNCTION(library, SDL_SetWindowSize);
    HALL_LAZY_FUNCTION(library, SDL_StartTextInput);
    HALL_LAZY_FUNCTION(library, SDL_StopTextInput);
    HALL_LAZY_FUNCTION(library, SDL_UnlockSurface);
    HALL_LAZY_FUNCTION(library, SDL_UpdateWindowSurface);
    HALL_LAZY_FUNCTION(library, SDL_getenv);
};

// Turns an SDL key into the engine's code, or nullopt for a key the engine has no code for, which
// Pump then ignores. Ranges come first and work by offset, so they need the KeyCode names to be
// consecutive in the same order as SDL's.
std::optional<KeyCode> MapKey(SDL_Keycode key) {
    // Printable keys, Backspace, Tab, Return, Escape and Delete share their codes.
    if ((key >= 8 && key <= 13) || key == 27 || (key >= 32 && key <= 127))
        return static_cast<KeyCode>(key);
    // SDL places keypad 0 after keypad 9, so only 1 to 9 can use an offset: SDLK_KP_3 gives
    // Keypad1 + 2. Zero has its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (key - SDLK_KP_1));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    switch (key) {
    case SDLK_KP_0:
        return KeyCode::Keypad0;
    case SDLK_KP_PERIOD:
        return KeyCode::KeypadPeriod;
    case SDLK_KP_DIVIDE:
        return KeyCode::KeypadDivide;
    case SDLK_KP_MULTIPLY:
        return KeyCode::KeypadMultiply;
    case SDLK_KP_MINUS:
        return KeyCode::KeypadMinus;
    case SDLK_KP_PLUS:
        return KeyCode::KeypadPlus;
    case SDLK_KP_ENTER:
        return KeyCode::KeypadEnter;
    case SDLK_KP_EQUALS:
        return KeyCode::KeypadEquals;
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_INSERT:
        return KeyCode::Insert;
    case SDLK_HOME:
        return KeyCode::Home;
    case SDLK_END:
        return KeyCode::End;
    case SDLK_PAGEUP:
        return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
        return KeyCode::PageDown;
    case SDLK_NUMLOCKCLEAR:
        return KeyCode::Numlock;
    case SDLK_CAPSLOCK:
        return KeyCode::CapsLock;
    case SDLK_SCROLLLOCK:
        return KeyCode::ScrollLock;
    case SDLK_RSHIFT:
        return KeyCode::RightShift;
    case SDLK_LSHIFT:
        return KeyCode::LeftShift;
    case SDLK_RCTRL:
        return KeyCode::RightControl;
    case SDLK_LCTRL:
        return KeyCode::LeftControl;
    case SDLK_RALT:
        return KeyCode::RightAlt;
    case SDLK_LALT:
        return KeyCode::LeftAlt;
    case SDLK_MENU:
        return KeyCode::Menu;
    case SDLK_PAUSE:
        return KeyCode::Pause;
    default:
        return std::nullopt;
    }
}

// SDL counts left 1, middle 2, right 3, whereas the engine wants left 0, right 1, middle 2, so
// those three are named. Further buttons only shift down by one, 4 becoming 3. Numbers above
// kMouseButtonCount give -1, which Pump drops.
int MapButton(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return button <= kMouseButtonCount ? button - 1 : -1;
    }
}

// A window needs SDL and the drawing libraries: both are opened with it, so that one missing stops
// the window at once rather than every frame.
const WindowCalls& OpenLibraries() {
    try {
        FrameRenderer::LoadLibraries();
        return platform::Resolved<WindowCalls>();
    } catch (const platform::LibraryError& e) {
        // Library failures are rethrown as WindowError, so a caller of the Window constructor has
        // one type to catch for them and for display failures.
        throw WindowError(std::string("no window: ") + e.what());
    }
}

} // namespace

// Lives on the heap behind the Window's unique_ptr, so its address stays fixed and the registered
// callbacks can hold a reference to it.
struct Window::Impl {
    // Declared first, so OpenLibraries runs before any other member is built, the renderer
    // included. If it throws, nothing has been registered yet.
    const WindowCalls& sdl;
    Engine& engine;
    InputSystem& input;
    SDL_Window* window = nullptr;
    // Size last applied by Fit; zero means Fit has not run yet.
    int width = 0, height = 0;
    FrameRenderer renderer;
    int feeder = 0;
    int hook = 0;
    long long shown = 0;

    Impl(Engine& e, InputSystem& i) : sdl(OpenLibraries()), engine(e), input(i) {}

    // SDL's video part stays initialised once started: quitting it unloads the display libraries,
    // which leaves their process-wide allocations unaccounted for (and a later window starts faster).
    void Close() {
        // The null test and the reset below make a second call harmless, and let the constructor
        // call this when no window was created.
        if (window)
            sdl.SDL_DestroyWindow(window);
        window = nullptr;
    }

    /// The window follows the screen size.
    void Fit() {
        const int w = Screen::Width(), h = Screen::Height();
        if (w == width && h == height)
            return;
        // On the first call the window was just created at the screen size, so only the numbers
        // are recorded. Later calls resize the real window.
        if (width != 0)
            sdl.SDL_SetWindowSize(window, w, h);
        width = w;
        height = h;
    }

    /// Window pixels (origin top-left) to screen pixels (origin bottom-left), at the pixel's centre.
    glm::vec2 ToScreen(float x, float y) const { return {x + 0.5f, static_cast<float>(height) - y - 0.5f}; }

    // Drains SDL's whole queue on each call, so several moves or key changes can reach the input
    // system within one frame, in the order they happened. Closing the window only asks the
    // application to quit; the window itself stays until its destructor runs.
    void Pump() {
        SDL_Event e;
        while (sdl.SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                Application::Quit();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    Application::Quit();
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) // fingers come as touches below
                    input.MouseMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int button = MapButton(e.button.button);
                // SDL also reports fingers as mouse clicks; taking those here would count a touch
                // twice, since the finger cases below deliver it as well.
                if (e.button.which == SDL_TOUCH_MOUSEID || button < 0)
                    break;
                // The position goes first, so the press or release is handled where it happened
                // even if no motion event came before it.
                input.MouseMove(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    input.MouseButtonDown(button);
                else
                    input.MouseButtonUp(button);
                break;
            }
            case SDL_MOUSEWHEEL:
                if (e.wheel.which != SDL_TOUCH_MOUSEID)
                    input.MouseScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger ids are large and per device; the engine wants small non-negative ids.
                int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
                // SDL gives finger positions as fractions of the window, so they are scaled to
                // pixels first: 0.5 in a window 800 wide is 400, then 400.5 after ToScreen.
                glm::vec2 p = ToScreen(e.tfinger.x * static_cast<float>(width),
                                       e.tfinger.y * static_cast<float>(height));
                if (e.type == SDL_FINGERDOWN)
                    input.TouchBegin(id, p);
                else if (e.type == SDL_FINGERMOTION)
                    input.TouchMove(id, p);
                else
                    input.TouchEnd(id, p);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // A held key must not look like new presses, so repeats never reach KeyDown.
                // Backspace still sends its erasure, because holding it should go on deleting;
                // repeated characters arrive by themselves as SDL_TEXTINPUT.
                if (e.key.repeat) {
                    if (e.key.keysym.sym == SDLK_BACKSPACE)
                        input.TypeText("\b");
                    break;
                }
                auto key = MapKey(e.key.keysym.sym);
                if (!key)
                    break;
                if (e.type == SDL_KEYDOWN) {
                    input.KeyDown(*key);
                    if (*key == KeyCode::Backspace)
                        input.TypeText("\b"); // typed text carries erasures
                } else {
                    input.KeyUp(*key);
                }
                break;
            }
            case SDL_TEXTINPUT:
                input.TypeText(e.text.text);
                break;
            default:
                break;
            }
        }
    }

    // The frame goes to the window's own surface (no GPU renderer): a copy, or a conversion when the
    // surface's pixel format differs.
    void Show() {
        Fit();
        renderer.Render(engine.Scenes(), width, height);
        SDL_Surface* surface = sdl.SDL_GetWindowSurface(window);
        if (!surface) {
            log::Error(std::string("Window: no window surface: ") + sdl.SDL_GetError());
            return;
        }
        // The surface may differ in size from the rendered frame, for instance when a resize has
        // not taken full effect. Copying the smaller extent keeps both reads and writes inside
        // their buffers.
        const int w = std::min(width, surface->w), h = std::min(height, surface->h);
        // When locking fails the copy is skipped, but the window is still updated and the frame
        // still counts as shown. Only a missing surface leaves the counter alone.
        if (sdl.SDL_LockSurface(surface) == 0) {
            sdl.SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, renderer.Argb(), renderer.Stride(),
                                  surface->format->format, surface->pixels, surface->pitch);
            sdl.SDL_UnlockSurface(surface);
        }
        sdl.SDL_UpdateWindowSurface(window);
        ++shown;
    }
};

Window::Window(Engine& engine, InputSystem& input, const std::string& title)
    : m_impl(std::make_unique<Impl>(engine, input)) {
    Impl& d = *m_impl;
    const WindowCalls& sdl = d.sdl;
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowError(std::string("no display for a window (") + sdl.SDL_GetError() +
                          "); set DISPLAY, or run without --window");
    // Without a display SDL falls back to drivers that show nothing; only take them when asked to.
    const std::string driver = sdl.SDL_GetCurrentVideoDriver() ? sdl.SDL_GetCurrentVideoDriver() : "";
    const char* wanted = sdl.SDL_getenv("SDL_VIDEODRIVER");
    // Passes a hidden driver only if SDL_VIDEODRIVER names exactly that one: "dummy" chosen by SDL
    // itself is refused, "dummy" asked for is accepted.
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowError("no display for a window (set DISPLAY, or run without --window)");
    }
    d.window = sdl.SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    Screen::Width(), Screen::Height(), SDL_WINDOW_SHOWN);
    if (!d.window) {
        // Copied before Close, since a further SDL call may overwrite the error text.
        std::string error = sdl.SDL_GetError();
        d.Close();
        throw WindowError("cannot open a window: " + error);
    }
    // Records the size before the feeder is registered, because Pump needs the height to flip y.
    d.Fit();
    sdl.SDL_StartTextInput();
    d.feeder = input.AddFeeder([&d] { d.Pump(); });
    d.hook = engine.AddFrameHook(FramePhase::FrameEnd, [&d] { d.Show(); });
    ++g_openWindows;
}

Window::~Window() {
    Impl& d = *m_impl;
    // The callbacks refer to this Impl and its SDL window, so they are removed before either is
    // destroyed.
    d.input.RemoveFeeder(d.feeder);
    d.engine.RemoveFrameHook(d.hook);
    d.sdl.SDL_StopTextInput();
    d.Close();
    --g_openWindows;
}

bool Window::IsOpen() {
    return g_openWindows.load() > 0;
}

long long Window::FramesShown() const {
    return m_impl->shown;
}

} // namespace engine
