#pragma once
// UTF-8 (our strings and Lua's) to UTF-16LE (the wire's text) and back. Malformed input never fails:
// each bad sequence, lone surrogate or odd trailing byte becomes U+FFFD, as the peers' decoders do.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hall::utf16 {

/// The UTF-16LE bytes of a UTF-8 text, no byte-order mark.
std::vector<std::uint8_t> EncodeLe(std::string_view utf8);

/// Number of UTF-16LE bytes EncodeLe would produce, without producing them.
std::size_t EncodedLeSize(std::string_view utf8);

/// The UTF-8 text of UTF-16LE bytes; zero characters stay in the text.
std::string DecodeLe(std::span<const std::uint8_t> bytes);

} // namespace hall::utf16
