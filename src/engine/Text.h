#pragma once
// Small text helpers shared across the host.

#include <string>
#include <string_view>

namespace engine {

/// `text` with A-Z turned into a-z; other bytes (UTF-8 included) unchanged.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace engine
