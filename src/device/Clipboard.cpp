/*
 * Moves text between the program, the engine's copy buffer and, while a window is open, the system
 * clipboard. Writes go to the copy buffer first and are then passed on through SDL; the null
 * plug-in's reads try the system clipboard first and fall back to the buffer. SDL functions are
 * resolved only after the window check, so a headless run never asks for them. The current plug-in
 * sits in one process-wide slot guarded by a mutex.
 */
#include "device/Clipboard.h"

#include "engine/Log.h"
#include "engine/input/GUIUtility.h"
#include "engine/platform/LazyLibrary.h"
#include "engine/window/Window.h"

#include <SDL.h>
#include <mutex>
#include <optional>

namespace hall {

namespace {

struct PluginSlot {
    std::mutex mutex;
    std::shared_ptr<ClipboardPlugin> plugin;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the mutex exists before anyone locks it.
PluginSlot& Slot() {
    static PluginSlot slot;
    return slot;
}

// Only reached while a window is open, so SDL is loaded by then.
struct ClipboardCalls {
    engine::platform::LazyLibrary& library = engine::platform::Sdl2Library();
    HALL_LAZY_FUNCTION(library, SDL_GetClipboardText);
    HALL_LAZY_FUNCTION(library, SDL_GetError);
    HALL_LAZY_FUNCTION(library, SDL_HasClipboardText);
    HALL_LAZY_FUNCTION(library, SDL_SetClipboardText);
    HALL_LAZY_FUNCTION(library, SDL_free);
};

/// With a window open the system clipboard is reachable through SDL; headless the engine's copy buffer
/// is the only clipboard.
void ToSystemClipboard(const std::string& text) {
    if (!engine::Window::IsOpen())
        return;
    const ClipboardCalls& sdl = engine::platform::Resolved<ClipboardCalls>();
    if (sdl.SDL_SetClipboardText(text.c_str()) != 0)
        engine::log::Warning(std::string("Clipboard: the system clipboard refused the text: ") +
                             sdl.SDL_GetError());
}

std::optional<std::string> FromSystemClipboard() {
    if (!engine::Window::IsOpen())
        return std::nullopt;
    const ClipboardCalls& sdl = engine::platform::Resolved<ClipboardCalls>();
    // No text on the system side is reported as nullopt, not as an empty string, so that GetText
    // can fall back to the copy buffer.
    if (!sdl.SDL_HasClipboardText())
        return std::nullopt;
    char* text = sdl.SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    // SDL allocated this buffer, so the text is copied out before the buffer goes back through
    // SDL_free.
    std::string copy(text);
    sdl.SDL_free(text);
    return copy;
}

} // namespace

std::shared_ptr<ClipboardPlugin> ClipboardPlugin::Instance() {
    PluginSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.plugin) {
        slot.plugin = std::make_shared<NullClipboardPlugin>();
    }
    // The caller gets its own shared pointer, so a plug-in replaced by SetInstance lives on until
    // its last user lets go. The lock covers the slot, not calls on the plug-in.
    return slot.plugin;
}

void ClipboardPlugin::SetInstance(std::shared_ptr<ClipboardPlugin> plugin) {
    PluginSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.plugin = plugin ? std::move(plugin) : std::make_shared<NullClipboardPlugin>();
}

std::string NullClipboardPlugin::GetText() {
    if (std::optional<std::string> system = FromSystemClipboard())
        return *system;
    return engine::GUIUtility::SystemCopyBuffer();
}

void NullClipboardPlugin::SetText(const std::string& text) {
    // Written first, so the text stays available inside the process even when the system clipboard
    // refuses it.
    engine::GUIUtility::SetSystemCopyBuffer(text);
    ToSystemClipboard(text);
}

void NativeClipboard::CopyToClipboard(const std::string& input) {
    engine::TextEditor editor;
    editor.text = input;
    // Copy works on the selection, so the selection has to come first; the buffer it fills is then
    // what goes to the system clipboard.
    editor.SelectAll();
    editor.Copy();
    ToSystemClipboard(engine::GUIUtility::SystemCopyBuffer());
}

} // namespace hall
