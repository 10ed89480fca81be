// Input: the bytes of a files.txt.sig as a server may send them, checked against a fixed list.

#include "FuzzTargets.h"
#include "core/ReleaseSignature.h"
#include "update/ReleaseCheck.h"

namespace hall::fuzz {

int ReleaseSignatureFile(const std::uint8_t* data, std::size_t size) {
    const std::string text(AsText(data, size));
    const std::string list = "lua/Main.lua|0123456789abcdef0123456789abcdef\n";
    std::string why;
    const auto signature = ParseReleaseSignature(text, &why);
    if (signature) {
        Require(text.size() <= kMaxReleaseSignatureSize && text.back() == '\n',
                "only whole, bounded files parse");
        Require(IsSignableDirectory(signature->directory), "a parsed directory holds no control character");
        VerifyReleaseSignature(*signature, list);
    } else {
        Require(!why.empty(), "a refusal names its reason");
    }
    // Whatever the bytes, the host's check answers with a verdict; a refusal always says why.
    const ReleaseVerdict verdict =
        ReleaseCheck({ReleasePublicKey{}}).Check(list, text, std::string("hall"), 3);
    Require(verdict.accepted == verdict.reason.empty(), "a refusal names its reason, an acceptance none");
    Require(!verdict.accepted || (signature && signature->release >= 3), "an accepted list is no older");
    return 0;
}

} // namespace hall::fuzz
