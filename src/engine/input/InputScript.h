#pragma once
// Input scripts: timed input events in a text file, so a headless run (`hallhost --input FILE`) can
// click through the UI. One event per line:
//
//   # comment (also after an event, following whitespace; not inside "text")
//   <seconds> <command> [arguments]
//
// Seconds count from the first frame of playback in unscaled time and never decrease down the file.
// Coordinates are screen pixels with the origin at the bottom-left corner. Commands:
//
//   move X Y                       mouse to (X, Y)
//   down X Y [left|right|middle]   mouse to (X, Y), button down (left by default; 0, 1, 2 also work)
//   up X Y [button]                mouse to (X, Y), button up
//   click X Y [button]             mouse to (X, Y), button down, and up in the next frame
//   scroll DY                      mouse wheel by DY notches (positive: away from the user)
//   key down NAME | key up NAME    a key by name ("Escape", "Space", "A", "Alpha1", "Return", ...)
//   key press NAME                 down, and up in the next frame
//   touch begin|move|end ID X Y    finger ID (an integer >= 0)
//   touch cancel ID
//   tap ID X Y                     touch begin, and end in the next frame
//   text TEXT                      typed text: everything after the one space following "text";
//                                  escapes \n (line break), \b (backspace), \t (tab), \\ (backslash)
//   keyboard done|cancel           finishes the on-screen keyboard
//   quit                           asks the application to quit
//
// Events due in the same frame are applied in file order; a change to a key, button or finger that was
// already changed in that frame waits for the next frame (see InputSystem).

#include "engine/input/KeyCode.h"

#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct InputScriptEvent {
    enum class Type {
        Move,
        Down,
        Up,
        Click,
        Scroll,
        KeyDown,
        KeyUp,
        KeyPress,
        TouchBegin,
        TouchMove,
        TouchEnd,
        TouchCancel,
        Tap,
        Text,
        KeyboardDone,
        KeyboardCancel,
        Quit
    };
    double time = 0;
    int line = 0;
    Type type = Type::Move;
    glm::vec2 position{0.0f};
    int button = 0; // mouse button 0..2
    KeyCode key = KeyCode::None;
    int fingerId = 0;
    float amount = 0; // scroll notches
    std::string text; // typed text, escapes resolved
};

struct InputScriptParseResult {
    std::vector<InputScriptEvent> events;
    /// "<source>:<line>: <what is wrong>", one per bad line; the good lines are still in events.
    std::vector<std::string> errors;
    bool Ok() const { return errors.empty(); }
};

InputScriptParseResult ParseInputScript(std::string_view text, std::string_view sourceName = "input");
/// Reads and parses a file; an unreadable file is one error naming it.
InputScriptParseResult LoadInputScript(const std::filesystem::path& file);

/// The command word of an event type ("click", "key down", ...), for log lines.
std::string_view InputScriptCommandName(InputScriptEvent::Type type);

} // namespace engine
