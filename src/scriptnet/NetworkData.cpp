// NetworkManager's schema-driven reader GetData and the two address formatters.

#include "core/Print.h"
#include "scriptnet/NetworkManager.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace hall {

namespace {

// Masks each part to its low byte, so callers can pass a shifted code without clearing the bits
// above.
std::string Dotted(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return std::to_string(a & 0xFF) + "." + std::to_string(b & 0xFF) + "." + std::to_string(c & 0xFF) + "." +
           std::to_string(d & 0xFF);
}

// Accepts a whole decimal integer with spaces or tabs around it. The plus sign is removed by hand
// because std::from_chars does not take one. " +12 " gives 12, while "12a", an empty text and a
// value beyond int give nothing.
std::optional<int> ParseInt(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

/// An entry as an integer code: numbers (rounded to the nearest, halves to even), booleans and
/// integer texts; nothing for anything else.
std::optional<int> CodeOf(const binding::Value& entry) {
    switch (entry.GetType()) {
    case binding::Value::Type::Number: {
        // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. NaN, infinities and
        // values outside int are rejected before the cast, which would be undefined for them.
        const double rounded = std::nearbyint(entry.AsNumber());
        if (!std::isfinite(rounded) || rounded < std::numeric_limits<int>::min() ||
            rounded > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(rounded);
    }
    case binding::Value::Type::Boolean:
        return entry.AsBool() ? 1 : 0;
    case binding::Value::Type::String:
        return ParseInt(entry.StringRef());
    default:
        return std::nullopt;
    }
}

} // namespace

// Highest byte first: 0xC0A80001 becomes 192.168.0.1.
std::string NetworkManager::S2CIntToIp(std::uint32_t ipCode) {
    return Dotted(ipCode >> 24, ipCode >> 16, ipCode >> 8, ipCode);
}

// Lowest byte first, the reverse of S2CIntToIp: here 0x0100A8C0 becomes 192.168.0.1.
std::string NetworkManager::C2SIntToIp(std::uint32_t ipCode) {
    return Dotted(ipCode, ipCode >> 8, ipCode >> 16, ipCode >> 24);
}

// Reads the buffer front to back, one result per entry. Codes 1, 2 and 4 read an unsigned number
// of that many bytes; another positive code reads a text whose length is the previous result. With
// {2, 8}, a 16-bit 5 followed by "hello" gives {"5", "hello"}.
std::vector<std::string> NetworkManager::GetData(std::span<const binding::Value> data, ByteBuffer& buffer) {
    Print::Log("data.leng==" + std::to_string(data.size()));
    std::vector<std::string> texts(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::optional<int> code = CodeOf(data[i]);
        std::string& text = texts[i];
        // Such an entry consumes nothing from the buffer but keeps its place in the result.
        if (!code || *code <= 0) {
            text = "null";
        } else if (*code == 1) {
            text = std::to_string(buffer.ReadByte());
        } else if (*code == 2) {
            text = std::to_string(buffer.ReadUInt16());
        } else if (*code == 4) {
            text = std::to_string(buffer.ReadUInt32());
        } else {
            // The code itself is not the length. A first entry, or one following "null", has no
            // usable count and throws; by then the earlier entries have already advanced the
            // buffer. A count of zero is allowed.
            const std::optional<int> length = i > 0 ? ParseInt(texts[i - 1]) : std::nullopt;
            if (!length || *length < 0)
                throw std::invalid_argument("GetData: entry " + std::to_string(i + 1) +
                                            " reads a text, but the entry before it gave no byte count");
            text = buffer.ReadString(*length);
        }
        Print::Log("num==" + (code ? std::to_string(*code) : std::string("null")) + "    s[" +
                   std::to_string(i) + "]===" + text);
    }
    return texts;
}

} // namespace hall
