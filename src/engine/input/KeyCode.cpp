/*
 * Translates between key codes and their text names, in both directions. A single table, built on
 * first use and constant afterwards, serves both: KeyCodeName searches it by code and ParseKeyCode
 * by name, ignoring ASCII case. When the table has no match, ParseKeyCode goes on to bare digits
 * and then to a list of short spellings, so a table name wins over a short one.
 */
#include "engine/input/KeyCode.h"

#include "engine/Text.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Owns its name because part of the names are put together at run time and KeyCodeName hands out
// views into them.
struct NamedKey {
    KeyCode key;
    std::string name;
};

std::vector<NamedKey> BuildTable() {
    std::vector<NamedKey> t = {
        {KeyCode::None, "None"},
        {KeyCode::Backspace, "Backspace"},
        {KeyCode::Tab, "Tab"},
        {KeyCode::Clear, "Clear"},
        {KeyCode::Return, "Return"},
        {KeyCode::Pause, "Pause"},
        {KeyCode::Escape, "Escape"},
        {KeyCode::Space, "Space"},
        {KeyCode::Exclaim, "Exclaim"},
        {KeyCode::DoubleQuote, "DoubleQuote"},
        {KeyCode::Hash, "Hash"},
        {KeyCode::Dollar, "Dollar"},
        {KeyCode::Ampersand, "Ampersand"},
        {KeyCode::Quote, "Quote"},
        {KeyCode::LeftParen, "LeftParen"},
        {KeyCode::RightParen, "RightParen"},
        {KeyCode::Asterisk, "Asterisk"},
        {KeyCode::Plus, "Plus"},
        {KeyCode::Comma, "Comma"},
        {KeyCode::Minus, "Minus"},
        {KeyCode::Period, "Period"},
        {KeyCode::Slash, "Slash"},
        {KeyCode::Colon, "Colon"},
        {KeyCode::Semicolon, "Semicolon"},
        {KeyCode::Less, "Less"},
        {KeyCode::Equals, "Equals"},
        {KeyCode::Greater, "Greater"},
        {KeyCode::Question, "Question"},
        {KeyCode::At, "At"},
        {KeyCode::LeftBracket, "LeftBracket"},
        {KeyCode::Backslash, "Backslash"},
        {KeyCode::RightBracket, "RightBracket"},
        {KeyCode::Caret, "Caret"},
        {KeyCode::Underscore, "Underscore"},
        {KeyCode::BackQuote, "BackQuote"},
        {KeyCode::Delete, "Delete"},
        {KeyCode::KeypadPeriod, "KeypadPeriod"},
        {KeyCode::KeypadDivide, "KeypadDivide"},
        {KeyCode::KeypadMultiply, "KeypadMultiply"},
        {KeyCode::KeypadMinus, "KeypadMinus"},
        {KeyCode::KeypadPlus, "KeypadPlus"},
        {KeyCode::KeypadEnter, "KeypadEnter"},
        {KeyCode::KeypadEquals, "KeypadEquals"},
        {KeyCode::UpArrow, "UpArrow"},
        {KeyCode::DownArrow, "DownArrow"},
        {KeyCode::RightArrow, "RightArrow"},
        {KeyCode::LeftArrow, "LeftArrow"},
        {KeyCode::Insert, "Insert"},
        {KeyCode::Home, "Home"},
        {KeyCode::End, "End"},
        {KeyCode::PageUp, "PageUp"},
        {KeyCode::PageDown, "PageDown"},
        {KeyCode::Numlock, "Numlock"},
        {KeyCode::CapsLock, "CapsLock"},
        {KeyCode::ScrollLock, "ScrollLock"},
        {KeyCode::RightShift, "RightShift"},
        {KeyCode::LeftShift, "LeftShift"},
        {KeyCode::RightControl, "RightControl"},
        {KeyCode::LeftControl, "LeftControl"},
        {KeyCode::RightAlt, "RightAlt"},
        {KeyCode::LeftAlt, "LeftAlt"},
        {KeyCode::Menu, "Menu"},
    };
    // Relies on the digit codes being consecutive in KeyCode: i = 3 pairs the code Alpha0 + 3 with
    // the name "Alpha3", and likewise for the keypad. Reordering the enum would silently pair
    // names with the wrong keys; the letters and function keys below depend on the same rule.
    for (int i = 0; i < 10; ++i) {
        t.push_back(
            {static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i), "Alpha" + std::to_string(i)});
        t.push_back(
            {static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + i), "Keypad" + std::to_string(i)});
    }
    for (int i = 0; i < 26; ++i) {
        t.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i), std::string(1, char('A' + i))});
    }
    // Function key names count from 1 while the offset counts from 0: i = 4 is F1 + 4, named "F5".
    for (int i = 0; i < 12; ++i) {
        t.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i), "F" + std::to_string(i + 1)});
    }
    // Seven matches kMouseButtonCount in InputSystem.h. If that count grows, this loop must
    // follow, or the added buttons have no name and cannot be parsed.
    for (int i = 0; i < 7; ++i) {
        t.push_back({MouseButtonKey(i), "Mouse" + std::to_string(i)});
    }
    return t;
}

const std::vector<NamedKey>& Table() {
    // A function-local static is built once, on the first call, even when several threads make
    // that call together, and it does not depend on the initialization order of other globals.
    static const std::vector<NamedKey> table = BuildTable();
    return table;
}

} // namespace

// The view points into the static table, so the caller need not copy it. A code that is not in the
// table gives an empty view, whereas KeyCode::None gives "None".
std::string_view KeyCodeName(KeyCode key) {
    for (const NamedKey& k : Table()) {
        if (k.key == key) {
            return k.name;
        }
    }
    return {};
}

// Gives nullopt for an empty or unknown name. That differs from parsing "None", which succeeds
// with KeyCode::None.
std::optional<KeyCode> ParseKeyCode(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string lower = engine::AsciiLower(name);
    for (const NamedKey& k : Table()) {
        if (engine::AsciiLower(k.name) == lower) {
            return k.key;
        }
    }
    // The table knows digits only as "Alpha7" or "Keypad7", so a bare "7" is resolved here, to the
    // key Alpha0 + 7. Longer numbers such as "12" are not keys.
    if (lower.size() == 1 && std::isdigit(static_cast<unsigned char>(lower[0]))) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (lower[0] - '0'));
    }
    // Entries must be lower case, since they are compared with the lowered name. Names without a
    // side ("shift", "ctrl", "alt") mean the left key, and the spaced forms are needed because the
    // table holds "LeftShift" without a space.
    static const std::array<std::pair<const char*, KeyCode>, 14> shortNames = {{
        {"enter", KeyCode::Return},
        {"esc", KeyCode::Escape},
        {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow},
        {"left", KeyCode::LeftArrow},
        {"right", KeyCode::RightArrow},
        {"shift", KeyCode::LeftShift},
        {"left shift", KeyCode::LeftShift},
        {"right shift", KeyCode::RightShift},
        {"ctrl", KeyCode::LeftControl},
        {"left ctrl", KeyCode::LeftControl},
        {"right ctrl", KeyCode::RightControl},
        {"alt", KeyCode::LeftAlt},
        {"page up", KeyCode::PageUp},
    }};
    for (const auto& [shortName, key] : shortNames) {
        if (lower == shortName) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace engine
