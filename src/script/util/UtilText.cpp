/*
 * Converts text to and from hexadecimal, Base64 and DES ciphertext. EncryptDES cuts the key to
 * size, pads the text, encrypts it and passes the result to Base64Encode; DecryptDES runs the same
 * steps backwards. Both obtain their cipher state from MakeKey and turn any standard exception
 * into a logged line and the unchanged input. UnHex instead lets its exception reach the caller.
 */
#include "script/util/UtilText.h"

#include "core/AppConst.h"
#include "engine/HexDigit.h"
#include "engine/Log.h"
#include "gamenet/Utf16.h"

#include <array>
#include <cstdint>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <stdexcept>
#include <vector>

namespace hall {

namespace {

/// Well-formed UTF-8: every malformed sequence becomes U+FFFD, as a text decoder of the peers does.
std::string SanitisedUtf8(std::string_view bytes) {
    // The trip through UTF-16 does the repair: decoding and encoding again leaves only well-formed
    // text.
    return utf16::DecodeLe(utf16::EncodeLe(bytes));
}

/// Why a DES call fails; the message never carries the key or the text.
struct DesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cipher state for one call. CBC overwrites iv with the last ciphertext block as it runs, so each
// call needs its own copy.
struct DesKey {
    des_ctx ctx;
    std::array<std::uint8_t, DES_BLOCK_SIZE> iv;
};

DesKey MakeKey(std::string_view key) {
    if (key.size() != DES_KEY_SIZE)
        throw DesError("the key is not 8 bytes");
    const std::string& iv = AppConst::desIv;
    if (iv.size() != DES_BLOCK_SIZE)
        throw DesError("the initialisation vector is not 8 bytes");
    DesKey k;
    // Nettle's des_set_key returns 0 for a weak key, which is refused here.
    if (!des_set_key(&k.ctx, reinterpret_cast<const std::uint8_t*>(key.data())))
        throw DesError("the key is a weak key");
    std::copy(iv.begin(), iv.end(), k.iv.begin());
    return k;
}

} // namespace

std::string UtilText::ToHex(std::string_view s) {
    std::string text(s);
    // The parity is taken over UTF-16 units, not bytes: "abc" has three units, so a space is added
    // and the result is "61626320".
    if ((utf16::EncodedLeSize(text) / 2) % 2 == 1)
        text += ' ';
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        if (byte >= 16)
            hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string UtilText::UnHex(std::string_view hex) {
    std::string digits;
    digits.reserve(hex.size() + 2);
    for (char c : hex)
        if (c != ',' && c != '\n' && c != '\\' && c != ' ')
            digits += c;
    if (digits.size() % 2 == 1)
        digits += "20";
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    // The bound leaves out a last digit that has no partner, so digits[i + 1] stays within the
    // text.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = engine::HexDigitValue(digits[i]);
        const int low = engine::HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            throw std::invalid_argument("hex is not a valid hex number!");
        bytes += static_cast<char>(high * 16 + low);
    }
    return SanitisedUtf8(bytes);
}

std::string UtilText::Base64Encode(std::string_view bytes) {
    // Raw encoding writes no terminator, so the text is sized exactly: 8 bytes give 12 characters.
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return text;
}

std::optional<std::string> UtilText::Base64Decode(std::string_view text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::string bytes(BASE64_DECODE_LENGTH(text.size()), '\0');
    std::size_t length = bytes.size();
    // The buffer is sized for the longest possible result, and update sets length to the bytes
    // really written. The final check fails when the text stops in the middle of a group.
    if (!base64_decode_update(&ctx, &length, reinterpret_cast<std::uint8_t*>(bytes.data()), text.size(),
                              text.data()) ||
        !base64_decode_final(&ctx))
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string UtilText::EncryptDES(std::string_view encryptString, std::string_view encryptKey) {
    try {
        // The first 8 characters are 8 UTF-16 units; a cut through a pair reads as U+FFFD.
        const std::vector<std::uint8_t> units = utf16::EncodeLe(encryptKey);
        if (units.size() < 2 * DES_KEY_SIZE)
            throw DesError("the key is shorter than 8 characters");
        // Eight UTF-16 units can take more than 8 bytes in UTF-8; a key with one "é" among them
        // has 9, and MakeKey refuses it.
        const std::string key = utf16::DecodeLe(std::span(units).first(2 * DES_KEY_SIZE));
        DesKey k = MakeKey(key);
        std::vector<std::uint8_t> plain(encryptString.begin(), encryptString.end());
        // Padding is added even to a full block, so that decryption can always remove some: 5
        // bytes get three bytes of value 3, and 8 bytes get eight of value 8.
        const std::size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
        plain.insert(plain.end(), pad, static_cast<std::uint8_t>(pad));
        std::vector<std::uint8_t> cipher(plain.size());
        cbc_encrypt(&k.ctx, reinterpret_cast<nettle_cipher_func*>(&des_encrypt), DES_BLOCK_SIZE, k.iv.data(),
                    plain.size(), cipher.data(), plain.data());
        return Base64Encode(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
    } catch (const std::exception& e) {
        engine::log::Error(std::string("EncryptDES: ") + e.what() + "; the text is returned unchanged");
        return std::string(encryptString);
    }
}

std::string UtilText::DecryptDES(std::string_view decryptString, std::string_view decryptKey) {
    try {
        // The key is not shortened here as it is in EncryptDES: text encrypted with a longer key
        // must be decrypted with just the 8 characters that were used.
        DesKey k = MakeKey(decryptKey);
        const std::optional<std::string> cipher = Base64Decode(decryptString);
        if (!cipher)
            throw DesError("the text is not Base64");
        if (cipher->empty() || cipher->size() % DES_BLOCK_SIZE != 0)
            throw DesError("the text is not a whole number of blocks");
        std::vector<std::uint8_t> plain(cipher->size());
        cbc_decrypt(&k.ctx, reinterpret_cast<nettle_cipher_func*>(&des_decrypt), DES_BLOCK_SIZE, k.iv.data(),
                    cipher->size(), plain.data(), reinterpret_cast<const std::uint8_t*>(cipher->data()));
        // The check for empty ciphertext above guarantees a last byte. Its value, 1 to 8, must be
        // repeated that many times at the end before the bytes are cut off.
        const std::uint8_t pad = plain.back();
        if (pad == 0 || pad > DES_BLOCK_SIZE)
            throw DesError("the padding is invalid");
        for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
            if (plain[i] != pad)
                throw DesError("the padding is invalid");
        plain.resize(plain.size() - pad);
        return SanitisedUtf8(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    } catch (const std::exception& e) {
        engine::log::Error(std::string("DecryptDES: ") + e.what() + "; the text is returned unchanged");
        return std::string(decryptString);
    }
}

} // namespace hall
