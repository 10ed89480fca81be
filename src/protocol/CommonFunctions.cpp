/*
 * Turns record bytes and UTF-16LE fields into text and back, prints IPv4 addresses, and picks
 * single values out of message bodies and JSON replies. Lengths are checked before bytes are
 * touched, and a length that does not fit raises an exception instead of being shortened. GetMsg
 * builds on BytesToString, which also drops zero padding. The functions keep no state between
 * calls; GetMsg hands its progress back through iOffset.
 */
#include "protocol/CommonFunctions.h"

#include "gamenet/BufferErrors.h"
#include "gamenet/Utf16.h"

#include <algorithm>
#include <stdexcept>

namespace hall {

// Removes the slice and closes the gap, so the result is shorter: cutting 3 bytes at 4 from a
// 12-byte record keeps bytes 0 to 3 and 7 to 11, 9 in all.
void CommonFunctions::CutOut(Bytes& bytes, int iStartIndex, int iLen) {
    if (iStartIndex < 0 || iLen <= 0) {
        return; // callers pass (-1, 0) for the whole record
    }
    const auto start = static_cast<std::size_t>(iStartIndex);
    const auto length = static_cast<std::size_t>(iLen);
    // The start is tested first so that the unsigned subtraction cannot wrap. Comparing with the
    // remaining size also avoids adding start and length.
    if (start > bytes.size() || length > bytes.size() - start) {
        throw record::RecordError("ObjectToBytes: slice of " + std::to_string(iLen) + " bytes at " +
                                  std::to_string(iStartIndex) + " reaches past the record's " +
                                  std::to_string(bytes.size()) + " bytes");
    }
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
}

std::string CommonFunctions::BytesToString(std::span<const std::uint8_t> bytes, int iLen) {
    if (iLen != -1) {
        if (iLen < 0 || static_cast<std::size_t>(iLen) > bytes.size()) {
            throw std::out_of_range("BytesToString: length " + std::to_string(iLen) +
                                    " outside an array of " + std::to_string(bytes.size()) + " bytes");
        }
        // Narrows only the local view; the caller's bytes stay as they are. A length of 0 leaves
        // an empty view.
        bytes = bytes.first(static_cast<std::size_t>(iLen));
    }
    // Fixed fields are zero-padded and peers leave zeros mid-text too; none of them is text. UTF-8 never
    // uses a zero byte inside a sequence, so dropping zero bytes drops exactly the U+0000 characters.
    std::string text = utf16::DecodeLe(bytes);
    std::erase(text, '\0');
    return text;
}

CommonFunctions::Bytes CommonFunctions::StringToBytes(std::string_view strSrc, int iDstLen) {
    Bytes encoded = utf16::EncodeLe(strSrc);
    if (iDstLen == -1) {
        return encoded;
    }
    if (iDstLen < 0) {
        throw std::invalid_argument("StringToBytes: length " + std::to_string(iDstLen) + " is negative");
    }
    if (encoded.size() > static_cast<std::size_t>(iDstLen)) {
        throw std::invalid_argument("StringToBytes: text of " + std::to_string(encoded.size()) +
                                    " UTF-16 bytes does not fit " + std::to_string(iDstLen) + " bytes");
    }
    // Can only grow the array, as longer text was refused above. "ab" with iDstLen 6 becomes 61 00
    // 62 00 00 00. Text that fills the field exactly is accepted and leaves no zero at the end.
    encoded.resize(static_cast<std::size_t>(iDstLen), 0);
    return encoded;
}

void CommonFunctions::CopyBytesContent(std::span<std::uint8_t> dest, std::span<const std::uint8_t> src) {
    if (dest.size() < src.size()) {
        throw std::invalid_argument("CopyBytesContent: " + std::to_string(src.size()) +
                                    " bytes do not fit a destination of " + std::to_string(dest.size()));
    }
    // Bytes of dest beyond src keep their old values. dest must not begin inside src, because
    // std::copy does not allow that overlap.
    std::copy(src.begin(), src.end(), dest.begin());
}

// Adds no padding or terminator, unlike StringToBytes with a length: "ab" written into 6 bytes
// leaves the last two unchanged. Clear a reused field first if its old tail must not be read as
// text.
void CommonFunctions::CopyStringBytesContent(std::span<std::uint8_t> dest, std::string_view str) {
    const Bytes encoded = utf16::EncodeLe(str);
    if (dest.size() < encoded.size()) {
        throw std::invalid_argument("CopyStringBytesContent: text of " + std::to_string(encoded.size()) +
                                    " UTF-16 bytes does not fit a destination of " +
                                    std::to_string(dest.size()));
    }
    std::copy(encoded.begin(), encoded.end(), dest.begin());
}

namespace {

// Takes unsigned values because std::to_string prints those as numbers; callers pass each part
// already reduced to 0..255.
std::string Dotted(unsigned a, unsigned b, unsigned c, unsigned d) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

} // namespace

std::string CommonFunctions::Int2IP_LoginServer(std::uint32_t ipCode) {
    return Dotted(ipCode >> 24, (ipCode >> 16) & 0xFF, (ipCode >> 8) & 0xFF, ipCode & 0xFF);
}

// Reads the bytes in the opposite order to Int2IP_LoginServer, so the two are not interchangeable.
// The top byte needs no mask, as the shift leaves only 8 bits.
std::string CommonFunctions::Int2IP(std::uint32_t ipCode) {
    return Dotted(ipCode & 0xFF, (ipCode >> 8) & 0xFF, (ipCode >> 16) & 0xFF, ipCode >> 24);
}

std::string CommonFunctions::GetMsg(std::span<const std::uint8_t> dataBytes, int& iOffset) {
    if (iOffset < 0 || static_cast<std::size_t>(iOffset) > dataBytes.size() ||
        dataBytes.size() - static_cast<std::size_t>(iOffset) < 4) {
        throw EndOfDataError("GetMsg: the length field at " + std::to_string(iOffset) + " reaches past " +
                             std::to_string(dataBytes.size()) + " bytes");
    }
    const auto start = static_cast<std::size_t>(iOffset);
    // Only the first two bytes of the 4-byte field count; the other two are skipped unread. The
    // cast restores the sign, so FF FF gives -1 and is refused below.
    const auto count = static_cast<std::int16_t>(dataBytes[start] | (dataBytes[start + 1] << 8));
    if (count < 0) {
        throw EndOfDataError("GetMsg: negative text length " + std::to_string(count) + " at " +
                             std::to_string(iOffset));
    }
    const auto length = static_cast<std::size_t>(count);
    if (dataBytes.size() - start - 4 < length) {
        throw EndOfDataError("GetMsg: text of " + std::to_string(length) + " bytes at " +
                             std::to_string(start + 4) + " reaches past " + std::to_string(dataBytes.size()) +
                             " bytes");
    }
    std::string text = BytesToString(dataBytes.subspan(start + 4, length), -1);
    // Moved only after the text is decoded, so an exception leaves iOffset unchanged. A count of 6
    // at offset 10 reads bytes 14 to 19 and moves on to 20, ready for the next call.
    iOffset += 4 + count;
    return text;
}

// Searches for the key as plain text and takes its first occurrence. In {"code":"ok","n":5} the
// key code is found at 2, the value starts at 2 + 4 + 2 = 8 and ends at the comma at 12, giving
// ok. The colon must follow the closing quote directly, and the value itself must contain no comma
// or closing brace.
std::string CommonFunctions::GetJsonMsg(std::string_view strMsg, std::string_view strKey) {
    const std::size_t key = strMsg.find(strKey);
    if (key == std::string_view::npos) {
        return {};
    }
    const std::size_t start = key + strKey.size() + 2; // past the closing quote and the colon
    if (start > strMsg.size()) {
        return {};
    }
    // A value with no comma or brace after it, as in a reply that was cut short, gives an empty
    // string, the same result as an absent key.
    const std::size_t end = strMsg.find_first_of(",}", start);
    if (end == std::string_view::npos) {
        return {};
    }
    std::string value(strMsg.substr(start, end - start));
    std::erase(value, '"');
    return value;
}

} // namespace hall
