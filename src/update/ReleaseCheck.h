#pragma once
// Which version lists the host accepts when updates are signed: a list counts only with a valid
// signature ("files.txt.sig" beside it) by one of the trusted keys, for the update directory in use,
// and never for a release older than the one installed. The installed release is the accepted
// signature itself, kept as DataPath + "files.txt.sig" beside the list it covers.
//
// Without trusted keys nothing is checked and nothing changes. The keys are the update's options
// (UpdateOptions::releaseKeys), given to the driver when it is constructed.

#include "core/ReleaseSignature.h"
#include "engine/Routine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

/// The outcome of checking one list.
struct ReleaseVerdict {
    bool accepted = false;
    /// Why the list was refused ("the signature is missing (...)", "... older than ..."); empty when
    /// accepted.
    std::string reason;
    std::uint64_t release = 0;
    /// The signature file's text, to install beside the list once accepted.
    std::string signatureText;
};

/// The check of one set of trusted keys. A small value: the routines below run on copies of it.
class ReleaseCheck {
public:
    /// The keys a list must be signed by; empty: updates are not signed.
    explicit ReleaseCheck(std::vector<ReleasePublicKey> trustedKeys = {}) : m_keys(std::move(trustedKeys)) {}
    const std::vector<ReleasePublicKey>& TrustedKeys() const { return m_keys; }
    bool Signed() const { return !m_keys.empty(); }

    /// Checks `list` against `signatureText` (nullopt: none could be had; `missingWhy` says why).
    /// `directory` is the update directory the list must be signed for; nullopt takes the one it names
    /// (the packaged list, whose directory the host does not know yet on a first run).
    ReleaseVerdict Check(std::string_view list, const std::optional<std::string>& signatureText,
                         const std::optional<std::string>& directory, std::uint64_t installedRelease,
                         const std::string& missingWhy = "no files.txt.sig") const;

    /// The release of the signature installed in `dataPath` (0 when there is none).
    static std::uint64_t InstalledRelease(const std::string& dataPath);
    /// Installs an accepted signature in `dataPath` (through a temporary file, renamed into place).
    /// Called before the list it covers is written, so an interrupted write leaves the host stricter,
    /// never laxer.
    static bool Install(const std::string& dataPath, const std::string& signatureText);

    /// The version list of a pass: fetches `signatureUrl`, checks `list` for `directory` against the
    /// installed release in `dataPath`, and installs the signature when accepted. The verdict is in
    /// `out` when the routine ends.
    static engine::Routine AcceptServerList(ReleaseCheck check, std::string signatureUrl, std::string list,
                                            std::string directory, std::string dataPath,
                                            std::shared_ptr<ReleaseVerdict> out);
    /// The packaged list of a first run: reads `signaturePath` (through a web request where the
    /// packaged content is inside the installation archive) and checks `list` as the first release.
    /// Nothing is installed: the extraction does that once the files are in place.
    static engine::Routine AcceptPackagedList(ReleaseCheck check, std::string signaturePath, bool viaWeb,
                                              std::string list, std::shared_ptr<ReleaseVerdict> out);

private:
    std::vector<ReleasePublicKey> m_keys;
};

} // namespace hall
