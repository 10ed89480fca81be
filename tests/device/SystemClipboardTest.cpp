// With a window open, NativeClipboard and the clipboard plug-in reach the system clipboard (run under
// a virtual display by the ClipboardUnderXvfb test; skipped without a display).

#include "device/Clipboard.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/LazyLibrary.h"
#include "engine/window/Window.h"
#include "support/LogCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

// The other side of the system clipboard, through the same loaded SDL the window uses.
struct TestClipboardCalls {
    engine::platform::LazyLibrary& library = engine::platform::Sdl2Library();
    HALL_LAZY_FUNCTION(library, SDL_GetClipboardText);
    HALL_LAZY_FUNCTION(library, SDL_SetClipboardText);
    HALL_LAZY_FUNCTION(library, SDL_free);
};

TEST(SystemClipboard, CopiesReachTheSystemClipboardWhileAWindowIsOpen) {
    testsupport::LogCapture log;
    engine::Engine engine{std::make_unique<engine::ManualClock>(1.0)};
    engine::InputSystem input(engine);
    std::optional<engine::Window> window;
    try {
        window.emplace(engine, input, "clipboard");
    } catch (const engine::WindowError& e) {
        GTEST_SKIP() << "no display: " << e.what();
    }
    const TestClipboardCalls& sdl = engine::platform::Resolved<TestClipboardCalls>();
    hall::NativeClipboard::CopyToClipboard("房间 7");
    char* text = sdl.SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "房间 7");
    sdl.SDL_free(text);

    sdl.SDL_SetClipboardText("from another program");
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "from another program");
    hall::ClipboardPlugin::Instance()->SetText("copied back");
    text = sdl.SDL_GetClipboardText();
    EXPECT_EQ(std::string(text ? text : ""), "copied back");
    sdl.SDL_free(text);
}

} // namespace
