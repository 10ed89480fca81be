/*
 * Decides whether a version list may be used, by checking it against its signature, the trusted
 * keys, the update directory and the installed release. Two routines obtain the signature, by web
 * request or from a file, and hand it to Check, which does no input or output itself. For a server
 * list the accepted signature is then stored, and its release becomes the lower bound for later
 * checks.
 */
#include "update/ReleaseCheck.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/web/BodySink.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace hall {

namespace fs = std::filesystem;

namespace {

// The one path shared by InstalledRelease and Install, so what one writes the other reads.
fs::path InstalledFile(const std::string& dataPath) {
    return fs::path(dataPath) / (std::string("files.txt") + std::string(kReleaseSignatureSuffix));
}

} // namespace

// Runs the tests in order and returns at the first that fails, with its reason; accepted and
// signatureText are set only after the last one passes.
ReleaseVerdict ReleaseCheck::Check(std::string_view list, const std::optional<std::string>& signatureText,
                                   const std::optional<std::string>& directory,
                                   std::uint64_t installedRelease, const std::string& missingWhy) const {
    ReleaseVerdict verdict;
    if (!signatureText) {
        verdict.reason = "the signature is missing (" + missingWhy + ")";
        return verdict;
    }
    std::string why;
    std::optional<ReleaseSignature> signature = ParseReleaseSignature(*signatureText, &why);
    if (!signature) {
        verdict.reason = "the signature is malformed: " + why;
        return verdict;
    }
    // Filled in as soon as the signature parses, so a refused verdict can carry a release number
    // too; only accepted tells whether it counts.
    verdict.release = signature->release;
    // The key named in the signature must be one of ours before the verification means anything,
    // since a signature can be valid under a key nobody here trusts.
    if (std::find(m_keys.begin(), m_keys.end(), signature->key) == m_keys.end()) {
        verdict.reason = "the signature is by an unknown key " + signature->key.Text();
        return verdict;
    }
    // Verified with the directory and release it names: a changed header or list fails here, a
    // genuine list of another directory below.
    if (!VerifyReleaseSignature(*signature, list)) {
        verdict.reason = "the signature does not match files.txt (bad signature)";
        return verdict;
    }
    if (directory && *directory != signature->directory) {
        verdict.reason = "the list is signed for the update directory \"" + signature->directory +
                         "\", not \"" + *directory + "\"";
        return verdict;
    }
    // An equal release passes, so the same list can be accepted again: with 7 installed, 6 is
    // refused while 7 and 8 go on. An installed release of 0 refuses nothing.
    if (signature->release < installedRelease) {
        verdict.reason = "release " + std::to_string(signature->release) +
                         " is older than the installed release " + std::to_string(installedRelease);
        return verdict;
    }
    verdict.accepted = true;
    verdict.signatureText = *signatureText;
    return verdict;
}

std::uint64_t ReleaseCheck::InstalledRelease(const std::string& dataPath) {
    std::ifstream in(InstalledFile(dataPath), std::ios::binary);
    if (!in)
        return 0;
    // One byte more than the limit, so an oversized file yields a text longer than the maximum
    // instead of being cut to a size that looks valid.
    std::string text(kMaxReleaseSignatureSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file ends the read early; gcount gives the bytes really read, and the zero padding
    // is dropped.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string why;
    std::optional<ReleaseSignature> signature = ParseReleaseSignature(text, &why);
    if (!signature) {
        // Only this host writes the file, after checking it; a damaged one cannot name a release.
        engine::log::Warning("GameManager: the installed files.txt.sig is unreadable (" + why +
                             "); any release is accepted");
        return 0;
    }
    return signature->release;
}

bool ReleaseCheck::Install(const std::string& dataPath, const std::string& signatureText) {
    const fs::path target = InstalledFile(dataPath);
    std::error_code ec;
    // The error code is not examined: if the directory could not be made, the write below fails
    // and reports it through the result.
    fs::create_directories(target.parent_path(), ec);
    return engine::WriteFileReplacing(target, signatureText);
}

namespace {

/// Fetches `url`; on failure `text` stays empty and `missingWhy` says why.
engine::Routine FetchSignature(std::string url, std::shared_ptr<std::optional<std::string>> text,
                               std::shared_ptr<std::string> missingWhy) {
    // Without a current engine request stays null, the wait ends at once and the reason becomes
    // "no engine".
    engine::Engine* e = engine::Engine::Current();
    auto request = e ? e->Web().Get(url) : nullptr;
    engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
    co_await done;
    if (request && request->Succeeded())
        *text = request->Result().body;
    else
        *missingWhy = !request                          ? "no engine"
                      : request->Result().error.empty() ? std::string("request failed")
                                                        : request->Result().error;
}

} // namespace

// The arguments are taken by value because the routine is suspended during the fetch and must not
// refer to its caller's variables. The verdict is complete only once the routine has ended.
engine::Routine ReleaseCheck::AcceptServerList(ReleaseCheck check, std::string signatureUrl, std::string list,
                                               std::string directory, std::string dataPath,
                                               std::shared_ptr<ReleaseVerdict> out) {
    auto text = std::make_shared<std::optional<std::string>>();
    auto missingWhy = std::make_shared<std::string>();
    co_await FetchSignature(signatureUrl, text, missingWhy);
    *out = check.Check(list, *text, directory, InstalledRelease(dataPath), *missingWhy);
    // A signature that cannot be stored turns acceptance into refusal; otherwise the list would be
    // used while the installed release still named the earlier one.
    if (out->accepted && !Install(dataPath, out->signatureText)) {
        out->accepted = false;
        out->reason = "the signature cannot be stored in " + dataPath;
    }
}

// Checks with no expected directory and an installed release of 0, so the directory and age tests
// cannot refuse the list; the key and signature tests still apply.
engine::Routine ReleaseCheck::AcceptPackagedList(ReleaseCheck check, std::string signaturePath, bool viaWeb,
                                                 std::string list, std::shared_ptr<ReleaseVerdict> out) {
    auto text = std::make_shared<std::optional<std::string>>();
    // Preset for the file branch, where a failed open leaves text empty; the web branch overwrites
    // it with its own reason when the fetch fails.
    auto missingWhy = std::make_shared<std::string>("cannot read " + signaturePath);
    if (viaWeb) {
        co_await FetchSignature(signaturePath, text, missingWhy);
    } else if (std::ifstream in(signaturePath, std::ios::binary); in) {
        std::string bytes(kMaxReleaseSignatureSize + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        *text = std::move(bytes);
    }
    *out = check.Check(list, *text, std::nullopt, 0, *missingWhy);
}

} // namespace hall
