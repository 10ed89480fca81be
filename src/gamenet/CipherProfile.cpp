/*
 * Turns JSON text or plain values into a checked set of cipher constants with their derived
 * tables. A file goes from LoadShared through LoadFile to Parse, and the built-in text enters at
 * Parse as well, so both meet the same checks. Parse reads the fields, inverts the send table for
 * receiving and then fills the lookup table; FromValues does the same without JSON. Both derived
 * tables depend on the send table, so it must be set first. Bad input is reported as
 * CipherProfileError.
 */
#include "gamenet/CipherProfile.h"

#include "engine/HexDigit.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hall::embedded {
// Without extern, a const at namespace scope would be local to this source file and would not
// refer to the embedded text.
extern const std::string_view kDefaultCipherProfile; // data/cipher/default.json
} // namespace hall::embedded

namespace hall {
namespace {

// Callers pass the reason in words and leave the offending value out of it. Because this never
// returns, ReadWord can end with a call to it and needs no return value.
[[noreturn]] void Refuse(std::string_view source, std::string_view field, std::string_view why) {
    throw CipherProfileError("cipher profile " + std::string(source) + ": field '" + std::string(field) +
                             "' " + std::string(why));
}

// The result refers into root, so root must outlive it. Only names that are asked for are looked
// up; extra fields in a profile go unnoticed.
const nlohmann::json& Field(const nlohmann::json& root, std::string_view source, const char* name) {
    const auto it = root.find(name);
    if (it == root.end()) {
        Refuse(source, name, "is missing");
    }
    return *it;
}

// A 32-bit constant: a JSON integer, or a text "0x" followed by 1 to 8 hexadecimal digits.
std::uint32_t ReadWord(const nlohmann::json& root, std::string_view source, const char* name) {
    const nlohmann::json& value = Field(root, source, name);
    if (value.is_number_unsigned() || value.is_number_integer()) {
        // is_number_integer is also true for unsigned values, hence the double test. The sign is
        // checked before the unsigned read, where -1 would turn into 2^64 - 1 and be reported as
        // too large instead of negative.
        if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
            Refuse(source, name, "must not be negative");
        }
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > 0xFFFFFFFFu) {
            Refuse(source, name, "does not fit in 32 bits");
        }
        return static_cast<std::uint32_t>(n);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The length is tested first, so text[0] and text[1] exist when they are read. At most 8
        // digits remain after the prefix, so the shifts below cannot push bits out of 32.
        if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            Refuse(source, name, "must be a number or \"0x\" with 1 to 8 hexadecimal digits");
        }
        std::uint32_t n = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int digit = engine::HexDigitValue(text[i]);
            if (digit < 0) {
                Refuse(source, name, "holds a character that is not a hexadecimal digit");
            }
            // Each digit moves the earlier ones up four bits: "0x1F" gives 1, then 1 * 16 + 15 =
            // 31.
            n = (n << 4) | static_cast<std::uint32_t>(digit);
        }
        return n;
    }
    // Fractions, booleans, null, arrays and objects end up here; even 1.0 is refused, since JSON
    // numbers with a decimal point are not integers to the parser.
    Refuse(source, name, "must be a number or \"0x\" text");
}

CipherProfile::ByteMap ReadMap(const nlohmann::json& root, std::string_view source, const char* name) {
    const nlohmann::json& value = Field(root, source, name);
    if (!value.is_string()) {
        Refuse(source, name, "must be a text of 512 hexadecimal digits");
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Two digits make one of the 256 entries, high digit first, so "0A" is 10. The exact length
    // keeps both reads in the loop within the text.
    if (text.size() != 512) {
        Refuse(source, name, "must hold 512 hexadecimal digits, has " + std::to_string(text.size()));
    }
    CipherProfile::ByteMap map{};
    for (std::size_t i = 0; i < map.size(); ++i) {
        const int high = engine::HexDigitValue(text[2 * i]);
        const int low = engine::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            Refuse(source, name, "holds a character that is not a hexadecimal digit");
        }
        map[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return map;
}

// Stores each position under its value: send[5] = 9 gives recv[9] = 5. 256 entries without a
// duplicate must cover all 256 values, so true also means that recv is completely filled. On false
// recv is only partly written and must not be used.
bool InvertPermutation(const CipherProfile::ByteMap& send, CipherProfile::ByteMap& recv) {
    std::array<bool, 256> seen{};
    for (std::size_t v = 0; v < send.size(); ++v) {
        if (seen[send[v]]) {
            return false;
        }
        seen[send[v]] = true;
        recv[send[v]] = static_cast<std::uint8_t>(v);
    }
    return true;
}

} // namespace

CipherProfile CipherProfile::FromValues(std::uint32_t initialXorKey, std::uint32_t packetKey,
                                        std::uint32_t seedMultiplier, std::uint32_t seedAddend,
                                        const ByteMap& sendByteMap) {
    // The four words are taken as they are; only the map can be refused, and then the half-built
    // profile is discarded with the exception.
    CipherProfile profile;
    profile.m_initialXorKey = initialXorKey;
    profile.m_packetKey = packetKey;
    profile.m_seedMultiplier = seedMultiplier;
    profile.m_seedAddend = seedAddend;
    profile.m_sendByteMap = sendByteMap;
    if (!InvertPermutation(profile.m_sendByteMap, profile.m_recvByteMap)) {
        throw CipherProfileError("cipher profile: field 'send_byte_map' is not a permutation of 0-255");
    }
    profile.FillLookup();
    return profile;
}

CipherProfile CipherProfile::Parse(std::string_view jsonText, std::string_view sourceName) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(jsonText);
    } catch (const nlohmann::json::exception&) {
        // The parser's message may quote the text; the text may hold the constants.
        throw CipherProfileError("cipher profile " + std::string(sourceName) + ": not valid JSON");
    }
    // An array or a bare number is valid JSON too, but has no named fields to look up.
    if (!root.is_object()) {
        throw CipherProfileError("cipher profile " + std::string(sourceName) + ": not a JSON object");
    }
    CipherProfile profile;
    // Fields are checked in this order and the first bad one throws, so a profile with several
    // faults reports them one at a time.
    profile.m_initialXorKey = ReadWord(root, sourceName, "initial_xor_key");
    profile.m_packetKey = ReadWord(root, sourceName, "packet_key");
    profile.m_seedMultiplier = ReadWord(root, sourceName, "seed_multiplier");
    profile.m_seedAddend = ReadWord(root, sourceName, "seed_addend");
    profile.m_sendByteMap = ReadMap(root, sourceName, "send_byte_map");
    if (!InvertPermutation(profile.m_sendByteMap, profile.m_recvByteMap)) {
        Refuse(sourceName, "send_byte_map", "is not a permutation of 0-255");
    }
    profile.FillLookup();
    return profile;
}

void CipherProfile::FillLookup() {
    // Entry 300 repeats entry 44. EncipherPacket reaches at most index 255 + 9 + 255 = 519, which
    // is why two copies would not be enough.
    for (std::size_t i = 0; i < m_sendLookup.size(); ++i) {
        m_sendLookup[i] = m_sendByteMap[i % 256];
    }
}

CipherProfile CipherProfile::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw CipherProfileError("cipher profile " + file.string() + ": cannot be opened");
    }
    std::ostringstream text;
    // An empty file leaves the text empty, and Parse then refuses it as not valid JSON.
    text << in.rdbuf();
    if (in.bad()) {
        throw CipherProfileError("cipher profile " + file.string() + ": cannot be read");
    }
    return Parse(text.str(), file.string());
}

std::shared_ptr<const CipherProfile> CipherProfile::LoadShared(const std::filesystem::path& file) {
    if (file.empty())
        return BuiltIn();
    // A named file is read and parsed again on each call, giving a separate instance; keep the
    // pointer to share one.
    return std::make_shared<const CipherProfile>(LoadFile(file));
}

std::shared_ptr<const CipherProfile> CipherProfile::BuiltIn() {
    // Parsed once, at the first call, and C++ makes that initialisation thread-safe. If Parse
    // throws, the static stays uninitialised and the next call tries again.
    static const std::shared_ptr<const CipherProfile> profile =
        std::make_shared<const CipherProfile>(Parse(embedded::kDefaultCipherProfile, "(built-in)"));
    return profile;
}

} // namespace hall
