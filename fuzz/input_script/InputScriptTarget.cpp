// Input: an input script file.

#include "FuzzTargets.h"
#include "engine/input/InputScript.h"

#include <algorithm>

namespace hall::fuzz {

// The parser gets arbitrary bytes and must report bad ones through its result, since an exception
// would escape this target.
int InputScript(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(data, size);
    const auto result = engine::ParseInputScript(text, "fuzz");
    // The last line needs no line feed, so empty text counts as one line and "a\nb" as two.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    int lastLine = 0;
    for (const auto& event : result.events) {
        Require(event.line >= 1 && event.line <= lines, "an event names a line of the file");
        // Equal numbers pass, so one line may give several events.
        Require(event.line >= lastLine, "events keep the file's order");
        Require(event.button >= 0 && event.button <= 2, "mouse buttons 0 to 2");
        lastLine = event.line;
    }
    for (const auto& error : result.errors) {
        Require(error.rfind("fuzz:", 0) == 0, "errors name the source");
    }
    return 0;
}

} // namespace hall::fuzz
