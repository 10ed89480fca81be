/*
 * Creates and checks Ed25519 signatures over version lists, and reads and writes the text forms of
 * keys and signatures. Signing and verifying both rebuild the signed bytes through one shared
 * helper, so the two sides agree byte for byte. Signature text is parsed strictly and key files
 * more loosely, with surrounding white space trimmed from each line. Parsing only establishes the
 * form of a signature; verification is a separate call that also needs the list.
 */
#include "core/ReleaseSignature.h"

#include "engine/HexDigit.h"

#include <cerrno>
#include <nettle/eddsa.h>
#include <stdexcept>
#include <sys/random.h>
#include <vector>

namespace hall {

namespace {

constexpr std::string_view kHeader = "hall-release-signature 1";
// The header without its format number, which lets the parser tell a signature of another format
// from a file that is no signature at all.
constexpr std::string_view kHeaderName = "hall-release-signature ";
constexpr std::string_view kKeyPrefix = "ed25519:";
constexpr std::string_view kKeyFileHeader = "hall-release-key 1";

template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * N);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Requires exactly two digits per byte, so "1f" gives 1 * 16 + 15 = 31. On failure the leading
// elements of `out` may already be overwritten, so callers use it only after true.
template <std::size_t N>
bool ParseHex(std::string_view text, std::array<std::uint8_t, N>& out) {
    if (text.size() != 2 * N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        int high = engine::HexDigitValue(text[2 * i]);
        int low = engine::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

std::string_view TrimSpace(std::string_view text) {
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::optional<std::uint64_t> ParseCounter(std::string_view text) {
    // Nineteen digits reach at most 9999999999999999999, which is below the 64-bit limit of
    // 18446744073709551615, so the loop cannot overflow. Refusing leading zeros leaves one
    // spelling per number: "0" and "7" pass, "07" does not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

/// The bytes signed: the header lines, an empty line, then the list as it is.
std::string SignedMessage(std::string_view list, std::uint64_t release, std::string_view directory) {
    std::string message;
    message.reserve(list.size() + directory.size() + 64);
    // Any change to these bytes, even to a space, invalidates every signature already issued.
    message.append(kHeader);
    message += "\nrelease " + std::to_string(release) + "\ndirectory ";
    message.append(directory);
    message += "\n\n";
    message.append(list);
    return message;
}

} // namespace

std::string ReleasePublicKey::Text() const {
    return std::string(kKeyPrefix) + Hex(bytes);
}

std::optional<ReleasePublicKey> ParseReleasePublicKey(std::string_view text) {
    text = TrimSpace(text);
    if (text.substr(0, kKeyPrefix.size()) != kKeyPrefix)
        return std::nullopt;
    ReleasePublicKey key;
    if (!ParseHex(text.substr(kKeyPrefix.size()), key.bytes))
        return std::nullopt;
    return key;
}

ReleaseKeyPair ReleaseKeyPairOf(const std::array<std::uint8_t, 32>& privateKey) {
    ReleaseKeyPair pair;
    pair.privateKey = privateKey;
    // The public half is always derived here, so a pair built by this function cannot hold
    // mismatched halves.
    ed25519_sha512_public_key(pair.publicKey.bytes.data(), pair.privateKey.data());
    return pair;
}

ReleaseKeyPair GenerateReleaseKeyPair() {
    std::array<std::uint8_t, 32> seed{};
    std::size_t filled = 0;
    while (filled < seed.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from `filled` until all 32 are there.
        ssize_t got = ::getrandom(seed.data() + filled, seed.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random source for a new key");
        }
        filled += static_cast<std::size_t>(got);
    }
    return ReleaseKeyPairOf(seed);
}

std::string FormatReleaseKeyFile(const ReleaseKeyPair& key) {
    return std::string(kKeyFileHeader) + "\npublic " + key.publicKey.Text() + "\nprivate " +
           Hex(key.privateKey) + "\n";
}

std::optional<ReleaseKeyPair> ParseReleaseKeyFile(std::string_view text, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<ReleaseKeyPair> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    std::vector<std::string_view> lines;
    // Collecting stops at four lines, which is enough to see that there are more than the three
    // expected. A final line feed adds no line, but a blank line after it does and gets the file
    // refused.
    for (std::size_t start = 0; start < text.size() && lines.size() < 4;) {
        std::size_t end = text.find('\n', start);
        // Without a closing line feed the length is npos, and substr then takes the rest of the
        // text. Trimming also removes the carriage return of CRLF files.
        lines.push_back(TrimSpace(text.substr(start, end == std::string_view::npos ? end : end - start)));
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    std::array<std::uint8_t, 32> seed{};
    if (lines.size() != 3 || lines[0] != kKeyFileHeader || lines[1].substr(0, 7) != "public " ||
        lines[2].substr(0, 8) != "private " || !ParseHex(lines[2].substr(8), seed))
        return fail("not a signing key file of hallpack keygen");
    ReleaseKeyPair pair = ReleaseKeyPairOf(seed);
    auto stated = ParseReleasePublicKey(lines[1].substr(7));
    // The stated public key serves only as a cross-check that catches a damaged or mixed-up file;
    // the returned pair holds the derived one.
    if (!stated || !(*stated == pair.publicKey))
        return fail("its public line does not belong to its private key");
    return pair;
}

bool IsSignableDirectory(std::string_view directory) {
    // The directory stands on a line of its own in the signed message and in the file, so a line
    // feed inside it would shift the lines after it. The cast keeps UTF-8 bytes of 0x80 and above
    // from counting as negative and being refused.
    for (char c : directory)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string SignVersionList(std::string_view list, std::uint64_t release, std::string_view directory,
                            const ReleaseKeyPair& key) {
    if (!IsSignableDirectory(directory))
        throw std::invalid_argument("the update directory holds a control character");
    const std::string message = SignedMessage(list, release, directory);
    std::array<std::uint8_t, 64> signature{};
    // The list itself is not part of the returned text; a verifier has to supply the same bytes
    // again.
    ed25519_sha512_sign(key.publicKey.bytes.data(), key.privateKey.data(), message.size(),
                        reinterpret_cast<const std::uint8_t*>(message.data()), signature.data());
    std::string text(kHeader);
    text += "\nrelease " + std::to_string(release) + "\ndirectory ";
    text.append(directory);
    text += "\nkey " + key.publicKey.Text() + "\nsignature " + Hex(signature) + "\n";
    return text;
}

std::optional<ReleaseSignature> ParseReleaseSignature(std::string_view text, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<ReleaseSignature> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > kMaxReleaseSignatureSize)
        return fail("larger than " + std::to_string(kMaxReleaseSignatureSize) + " bytes");
    // The rest relies on this check: with a line feed at the end, every find below succeeds and at
    // least one line exists, so lines[0] can be read.
    if (text.empty() || text.back() != '\n')
        return fail("it does not end with a line feed (cut short?)");
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines[0] != kHeader) {
        // A first line of "hall-release-signature 2" is reported as an unknown format. The quoted
        // part is cut to 40 characters to keep the message short.
        if (lines[0].substr(0, kHeaderName.size()) == kHeaderName)
            return fail("unknown format \"" + std::string(lines[0].substr(0, 40)) + "\"");
        return fail("no \"" + std::string(kHeader) + "\" line");
    }
    if (lines.size() != 5)
        return fail("5 lines expected, " + std::to_string(lines.size()) + " found");
    // "name value" with exactly one space; the value may be empty only where the caller allows it.
    auto value = [&](std::size_t index, std::string_view name) -> std::optional<std::string_view> {
        std::string_view line = lines[index];
        // The length is compared first so that line[name.size()] is in range. Further spaces stay
        // in the value: "release  7" yields " 7", which ParseCounter refuses.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ')
            return std::nullopt;
        return line.substr(name.size() + 1);
    };
    ReleaseSignature signature;
    auto release = value(1, "release");
    auto counter = release ? ParseCounter(*release) : std::nullopt;
    if (!counter)
        return fail("line 2 must be \"release N\"");
    signature.release = *counter;
    auto directory = value(2, "directory");
    // An empty name passes, provided the space after "directory" is there.
    if (!directory || !IsSignableDirectory(*directory))
        return fail("line 3 must be \"directory NAME\"");
    signature.directory = std::string(*directory);
    auto key = value(3, "key");
    // ParseReleasePublicKey trims its input, so the comparison with the trimmed text is what
    // refuses padding or a carriage return on this line.
    auto parsedKey = key && *key == TrimSpace(*key) ? ParseReleasePublicKey(*key) : std::nullopt;
    if (!parsedKey)
        return fail("line 4 must be \"key ed25519:<64 hexadecimal digits>\"");
    signature.key = *parsedKey;
    auto sig = value(4, "signature");
    if (!sig || !ParseHex(*sig, signature.signature))
        return fail("line 5 must be \"signature <128 hexadecimal digits>\"");
    return signature;
}

// The key used is the one carried in `signature`, so true shows only that the holder of that key
// signed this list, release and directory. Whether that key and release are acceptable is left to
// the caller.
bool VerifyReleaseSignature(const ReleaseSignature& signature, std::string_view list) {
    // The struct can also be filled without the parser, so the directory rule is checked again
    // before the message is built.
    if (!IsSignableDirectory(signature.directory))
        return false;
    const std::string message = SignedMessage(list, signature.release, signature.directory);
    return ed25519_sha512_verify(signature.key.bytes.data(), message.size(),
                                 reinterpret_cast<const std::uint8_t*>(message.data()),
                                 signature.signature.data()) == 1;
}

} // namespace hall
