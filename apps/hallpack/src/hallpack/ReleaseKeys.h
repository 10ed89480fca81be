#pragma once
// The key files of signed releases: `hallpack keygen` writes them, `hallpack build --sign` reads them.
//
//   KEYFILE       hall-release-key 1            (mode 0600: the private key never leaves its owner)
//                 public ed25519:<64 hex digits>
//                 private <64 hex digits>
//   KEYFILE.pub   ed25519:<64 hex digits>       (the text for the host's [update] public_key)

#include "core/ReleaseSignature.h"

#include <filesystem>

namespace hall {

/// KEYFILE + ".pub".
std::filesystem::path PublicKeyFileOf(const std::filesystem::path& keyFile);

/// Makes a new key pair and writes both files. An existing file is never replaced unless `force`
/// (then through a new file renamed over it, so the old key stays intact until the new one is whole).
/// Throws PackError.
ReleaseKeyPair WriteNewReleaseKey(const std::filesystem::path& keyFile, bool force);

/// Reads a private key file. Refused (PackError): a file that group or others may read, a file not in
/// the format above, a public line that does not belong to the private key.
ReleaseKeyPair ReadReleaseKeyFile(const std::filesystem::path& keyFile);

} // namespace hall
