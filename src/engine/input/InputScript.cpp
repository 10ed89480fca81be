/*
 * Turns the text of an input script into timed events plus a list of per-line error messages.
 * ParseInputScript walks the text line by line, takes the time and command words off the front and
 * hands the remainder to ParseCommand, which fills in an event with the help of the small word,
 * number and escape parsers. Those report trouble by throwing LineError, which is caught per line,
 * so a bad line costs its own event and parsing goes on. LoadInputScript sends a file's bytes down
 * the same path. The words passed around in between are views into the caller's text.
 */
#include "engine/input/InputScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

using Type = InputScriptEvent::Type;

/// A line's problem; caught per line and turned into a numbered error.
struct LineError {
    std::string message;
};

std::string_view Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    // An all-blank line has no first character to start from, so it yields an empty view, which
    // the parser skips.
    if (b == std::string_view::npos) {
        return {};
    }
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

/// Splits off the next whitespace-separated word; rest keeps what follows (leading blanks kept).
std::string_view NextWord(std::string_view& rest) {
    std::size_t b = rest.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    // Blanks before the word go, blanks after it stay, so that "text" can count its one separating
    // space. From "2.5 text  hi" the first call returns "2.5" and leaves " text  hi"; the second
    // returns "text" and leaves "  hi".
    rest.remove_prefix(b);
    std::size_t e = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, e);
    rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e);
    return word;
}

// NextWord returns an empty view only when no word is left, so the loop cannot stop early. The
// views point into the same text as rest and live no longer than it does.
std::vector<std::string_view> Words(std::string_view rest) {
    std::vector<std::string_view> words;
    for (std::string_view w = NextWord(rest); !w.empty(); w = NextWord(rest)) {
        words.push_back(w);
    }
    return words;
}

/// Removes a trailing comment: a '#' at the start or after whitespace.
std::string_view StripComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '#' inside a word is kept: "a#b" stays whole, while "1 2 # note" is cut to "1 2 ".
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
            return s.substr(0, i);
        }
    }
    return s;
}

double Number(std::string_view word, const char* what) {
    double value = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The word must be consumed whole, so "12px" is an error rather than 12. from_chars also reads
    // "inf" and "nan", hence the separate finiteness check.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        throw LineError{std::string("bad number \"") + std::string(word) + "\" for " + what};
    }
    return value;
}

int Finger(std::string_view word) {
    int value = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // A value too large for int arrives as ec, and "1.5" leaves ptr at the '.', so both are
    // refused just like a negative id.
    if (ec != std::errc() || ptr != end || value < 0) {
        throw LineError{"bad finger id \"" + std::string(word) + "\" (expected an integer >= 0)"};
    }
    return value;
}

int Button(std::string_view word) {
    if (word == "left" || word == "0") {
        return 0;
    }
    if (word == "right" || word == "1") {
        return 1;
    }
    if (word == "middle" || word == "2") {
        return 2;
    }
    throw LineError{"unknown mouse button \"" + std::string(word) + "\" (expected left, right or middle)"};
}

// Guards the unchecked args[...] accesses in ParseCommand, so it has to run before an argument is
// read. Both bounds are inclusive.
void Expect(const std::vector<std::string_view>& args, std::size_t min, std::size_t max, const char* usage) {
    if (args.size() < min || args.size() > max) {
        throw LineError{std::string(args.size() < min ? "too few" : "too many") +
                        " arguments; usage: " + usage};
    }
}

// Needs args[at] and args[at + 1] to exist. A braced list is evaluated left to right, so if both
// words are bad the message names X.
glm::vec2 Point(const std::vector<std::string_view>& args, std::size_t at) {
    return {static_cast<float>(Number(args[at], "X")), static_cast<float>(Number(args[at + 1], "Y"))};
}

// Turns each backslash pair into one character, so the four characters a\nb come out as three. An
// unknown escape is an error instead of being copied through, which exposes typing mistakes in the
// script.
std::string Unescape(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out.push_back(raw[i]);
            continue;
        }
        if (i + 1 == raw.size()) {
            throw LineError{"text ends with a lone backslash (write \\\\ for a backslash)"};
        }
        // Steps onto the escaped character; the loop's own increment then moves past it, so the
        // second backslash of a pair does not start another escape.
        char c = raw[++i];
        switch (c) {
        case 'n':
            out.push_back('\n');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            throw LineError{std::string("unknown escape \\") + c + " in text (known: \\n \\b \\t \\\\)"};
        }
    }
    return out;
}

// Builds an event from the command word and the rest of the line, which still has its leading
// blank. It sets the fields the command uses and leaves the others at their defaults; the caller
// adds time and line. When it throws, the partly filled event is lost with it.
InputScriptEvent ParseCommand(std::string_view command, std::string_view rest) {
    InputScriptEvent e;
    if (command == "text") {
        // Everything after the single separating space is the text, comments and all.
        if (rest.empty() || rest.size() < 2) {
            throw LineError{"usage: text TEXT"};
        }
        e.type = Type::Text;
        // rest[0] is the blank that ended the command word, so exactly one character is dropped: "
        // hi" becomes " hi", and trailing blanks stay.
        e.text = Unescape(rest.substr(1));
        if (e.text.empty()) {
            throw LineError{"usage: text TEXT"};
        }
        return e;
    }
    // Comments are cut from here on, which is why "text" has to return first: a '#' in typed text
    // must survive.
    std::vector<std::string_view> args = Words(StripComment(rest));
    if (command == "move") {
        Expect(args, 2, 2, "move X Y");
        e.type = Type::Move;
        e.position = Point(args, 0);
    } else if (command == "down" || command == "up" || command == "click") {
        const char* usage = command == "down" ? "down X Y [left|right|middle]"
                            : command == "up" ? "up X Y [left|right|middle]"
                                              : "click X Y [left|right|middle]";
        Expect(args, 2, 3, usage);
        e.type = command == "down" ? Type::Down : command == "up" ? Type::Up : Type::Click;
        e.position = Point(args, 0);
        e.button = args.size() == 3 ? Button(args[2]) : 0;
    } else if (command == "scroll") {
        Expect(args, 1, 1, "scroll DY");
        e.type = Type::Scroll;
        e.amount = static_cast<float>(Number(args[0], "DY"));
    } else if (command == "key") {
        Expect(args, 2, 2, "key down|up|press NAME");
        if (args[0] == "down") {
            e.type = Type::KeyDown;
        } else if (args[0] == "up") {
            e.type = Type::KeyUp;
        } else if (args[0] == "press") {
            e.type = Type::KeyPress;
        } else {
            throw LineError{"unknown key action \"" + std::string(args[0]) +
                            "\" (expected down, up or press)"};
        }
        auto key = ParseKeyCode(args[1]);
        // The name of KeyCode::None is refused even if it parses, since None is also what an event
        // without a key carries.
        if (!key || *key == KeyCode::None) {
            throw LineError{"unknown key \"" + std::string(args[1]) + "\""};
        }
        e.key = *key;
    } else if (command == "touch") {
        if (args.empty()) {
            throw LineError{"usage: touch begin|move|end ID X Y, or touch cancel ID"};
        }
        // Cancel is singled out before the arguments are counted because it has no position: 2
        // words against 4 for the other actions.
        if (args[0] == "cancel") {
            Expect(args, 2, 2, "touch cancel ID");
            e.type = Type::TouchCancel;
            e.fingerId = Finger(args[1]);
        } else {
            if (args[0] == "begin") {
                e.type = Type::TouchBegin;
            } else if (args[0] == "move") {
                e.type = Type::TouchMove;
            } else if (args[0] == "end") {
                e.type = Type::TouchEnd;
            } else {
                throw LineError{"unknown touch action \"" + std::string(args[0]) +
                                "\" (expected begin, move, end or cancel)"};
            }
            Expect(args, 4, 4, "touch begin|move|end ID X Y");
            e.fingerId = Finger(args[1]);
            e.position = Point(args, 2);
        }
    } else if (command == "tap") {
        Expect(args, 3, 3, "tap ID X Y");
        e.type = Type::Tap;
        e.fingerId = Finger(args[0]);
        e.position = Point(args, 1);
    } else if (command == "keyboard") {
        Expect(args, 1, 1, "keyboard done|cancel");
        if (args[0] == "done") {
            e.type = Type::KeyboardDone;
        } else if (args[0] == "cancel") {
            e.type = Type::KeyboardCancel;
        } else {
            throw LineError{"unknown keyboard action \"" + std::string(args[0]) +
                            "\" (expected done or cancel)"};
        }
    } else if (command == "quit") {
        Expect(args, 0, 0, "quit");
        e.type = Type::Quit;
    } else {
        throw LineError{
            "unknown command \"" + std::string(command) +
            "\" (expected move, down, up, click, scroll, key, touch, tap, text, keyboard or quit)"};
    }
    return e;
}

} // namespace

// Returns good events and errors side by side, both in file order. Times in result.events never
// decrease, and the player depends on that when it stops at the first event that is not yet due.
InputScriptParseResult ParseInputScript(std::string_view text, std::string_view sourceName) {
    InputScriptParseResult result;
    double lastTime = 0;
    int lineNumber = 0;
    std::size_t pos = 0;
    // The last line sets pos to text.size() + 1, which ends the loop. For "a\nb" pos runs 0, 2, 4;
    // for text ending in '\n' one more, empty, line is visited and skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Counted before blank and comment lines are skipped, so reported numbers match the lines
        // of the file.
        ++lineNumber;
        // The '\r' of a "\r\n" ending must go from raw itself: raw, not the trimmed line, is
        // parsed below to keep trailing blanks of typed text, and a "text" event would otherwise
        // type the '\r'.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        try {
            std::string_view rest = raw;
            std::string_view timeWord = NextWord(rest);
            std::string_view command = NextWord(rest);
            if (command.empty()) {
                throw LineError{"expected \"<seconds> <command> [arguments]\""};
            }
            double time = 0;
            try {
                time = Number(timeWord, "the time");
            } catch (const LineError&) {
                // Replaces Number's general message with one that states the rule for times.
                throw LineError{"bad time \"" + std::string(timeWord) + "\" (expected seconds >= 0)"};
            }
            if (time < 0) {
                throw LineError{"bad time \"" + std::string(timeWord) + "\" (expected seconds >= 0)"};
            }
            // Equal times are allowed; such events keep their file order.
            if (time < lastTime) {
                std::ostringstream msg;
                msg << "time " << time << " is earlier than the previous event's " << lastTime;
                throw LineError{msg.str()};
            }
            InputScriptEvent event = ParseCommand(command, rest);
            event.time = time;
            event.line = lineNumber;
            // Moves forward only once the line has parsed, so a rejected line does not hold back
            // later ones: after an event at 1 and a bad command at 9, an event at 2 is still
            // accepted.
            lastTime = time;
            result.events.push_back(std::move(event));
        } catch (const LineError& e) {
            result.errors.push_back(std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " +
                                    e.message);
        }
    }
    return result;
}

InputScriptParseResult LoadInputScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        InputScriptParseResult result;
        result.errors.push_back(file.string() + ": cannot read the input script");
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // The temporary string lives until the call has returned, which is enough because events and
    // messages hold their own strings.
    return ParseInputScript(content.str(), file.string());
}

// Joins a command and its action word the way a script spells them. A new enumerator needs a case
// here, or it is logged as "?".
std::string_view InputScriptCommandName(InputScriptEvent::Type type) {
    switch (type) {
    case Type::Move:
        return "move";
    case Type::Down:
        return "down";
    case Type::Up:
        return "up";
    case Type::Click:
        return "click";
    case Type::Scroll:
        return "scroll";
    case Type::KeyDown:
        return "key down";
    case Type::KeyUp:
        return "key up";
    case Type::KeyPress:
        return "key press";
    case Type::TouchBegin:
        return "touch begin";
    case Type::TouchMove:
        return "touch move";
    case Type::TouchEnd:
        return "touch end";
    case Type::TouchCancel:
        return "touch cancel";
    case Type::Tap:
        return "tap";
    case Type::Text:
        return "text";
    case Type::KeyboardDone:
        return "keyboard done";
    case Type::KeyboardCancel:
        return "keyboard cancel";
    case Type::Quit:
        return "quit";
    }
    return "?";
}

} // namespace engine
