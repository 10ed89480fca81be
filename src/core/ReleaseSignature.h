#pragma once
// The detached signature of a version list ("files.txt.sig"): Ed25519 keys in their text form, the
// signature file's format, signing and verifying. Shared by the packaging tool (which signs) and the
// host (which verifies); the host's acceptance rules live in update/ReleaseCheck.h.
//
// Signature file, format 1 (text, every line ends in a line feed, nothing else in the file):
//
//   hall-release-signature 1
//   release 7
//   directory hall
//   key ed25519:<64 hexadecimal digits of the public key>
//   signature <128 hexadecimal digits>
//
// The signature covers the first three lines, an empty line and then the exact bytes of files.txt, so
// a list cannot be replayed under another release counter or into another update directory, and the
// first line keeps these signatures apart from anything else signed with the same key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hall {

/// The name of a version list's signature beside it: "files.txt" + this.
inline constexpr std::string_view kReleaseSignatureSuffix = ".sig";
/// Signature files larger than this are refused unread (a real one is about 250 bytes).
inline constexpr std::size_t kMaxReleaseSignatureSize = 4096;

/// An Ed25519 public key; its text form is "ed25519:" and 64 lowercase hexadecimal digits.
struct ReleasePublicKey {
    std::array<std::uint8_t, 32> bytes{};
    std::string Text() const;
    friend bool operator==(const ReleasePublicKey&, const ReleasePublicKey&) = default;
};

/// The text form, surrounding white space allowed, digits of either case; nullopt otherwise.
std::optional<ReleasePublicKey> ParseReleasePublicKey(std::string_view text);

/// A key pair; the private half is the 32-byte Ed25519 seed.
struct ReleaseKeyPair {
    ReleasePublicKey publicKey;
    std::array<std::uint8_t, 32> privateKey{};
};

/// A new key pair from the system's random source; throws std::runtime_error if it is unavailable.
ReleaseKeyPair GenerateReleaseKeyPair();
/// The pair of a private key (the public half derived from it).
ReleaseKeyPair ReleaseKeyPairOf(const std::array<std::uint8_t, 32>& privateKey);

/// The private key file's text:
///   hall-release-key 1
///   public ed25519:<64 hexadecimal digits>
///   private <64 hexadecimal digits of the seed>
std::string FormatReleaseKeyFile(const ReleaseKeyPair& key);
/// Parses that text; refuses a public line that does not belong to the private key. On nullopt `why`
/// names the fault (never any key material).
std::optional<ReleaseKeyPair> ParseReleaseKeyFile(std::string_view text, std::string* why = nullptr);

/// One parsed signature file.
struct ReleaseSignature {
    std::uint64_t release = 0;
    std::string directory;
    ReleasePublicKey key;
    std::array<std::uint8_t, 64> signature{};
};

/// Whether `directory` can be named in a signature file (no line breaks or other control characters).
bool IsSignableDirectory(std::string_view directory);

/// Signs `list` (the bytes of files.txt) as release `release` of `directory`; returns the signature
/// file's text. Throws std::invalid_argument for a directory IsSignableDirectory refuses.
std::string SignVersionList(std::string_view list, std::uint64_t release, std::string_view directory,
                            const ReleaseKeyPair& key);

/// Parses a signature file strictly (format 1 only); on nullopt `why` names the first fault.
std::optional<ReleaseSignature> ParseReleaseSignature(std::string_view text, std::string* why = nullptr);

/// Whether `signature` is a valid signature by its key over `list` with its release and directory.
bool VerifyReleaseSignature(const ReleaseSignature& signature, std::string_view list);

} // namespace hall
