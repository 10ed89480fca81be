#pragma once
// Util's text codecs: hexadecimal text, Base64, and DES-CBC with PKCS #7 padding whose result travels
// as Base64.

#include <optional>
#include <string>
#include <string_view>

namespace hall {

class UtilText {
public:
    /// s (with one space appended when its count of UTF-16 units is odd) as UTF-8, each byte in
    /// hexadecimal without a leading zero, all in lower case.
    static std::string ToHex(std::string_view s);
    /// The inverse of ToHex: ",", line feeds, backslashes and spaces are removed, an odd length gets
    /// "20" appended, and each pair of digits is a byte of UTF-8 text (malformed sequences read as
    /// U+FFFD). Throws std::invalid_argument("hex is not a valid hex number!") for a pair that is not
    /// hexadecimal.
    static std::string UnHex(std::string_view hex);

    /// Standard Base64 with padding.
    static std::string Base64Encode(std::string_view bytes);
    /// The bytes of standard Base64 text (white space ignored); nullopt when it is not Base64.
    static std::optional<std::string> Base64Decode(std::string_view text);

    /// DES-CBC (initialisation vector AppConst::desIv, PKCS #7 padding) of the UTF-8 text, in Base64.
    /// The key is the UTF-8 of the first 8 characters of encryptKey and must be 8 bytes. On any
    /// error the input comes back unchanged and one error line names the reason (never the key or
    /// the text).
    static std::string EncryptDES(std::string_view encryptString, std::string_view encryptKey);
    /// The inverse: decryptKey's UTF-8 must be exactly 8 bytes. Same error contract.
    static std::string DecryptDES(std::string_view decryptString, std::string_view decryptKey);
};

} // namespace hall
