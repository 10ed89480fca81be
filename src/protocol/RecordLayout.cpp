#include "protocol/RecordLayout.h"

namespace hall::record::detail {

std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // Step back over continuation bytes so the cut lands on the start of a character.
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

void ThrowShortArray(const char* name, std::size_t have, std::size_t want) {
    throw RecordError(std::string("ObjectToBytes: array field ") + name + " holds " + std::to_string(have) +
                      " of its " + std::to_string(want) + " elements");
}

} // namespace hall::record::detail
