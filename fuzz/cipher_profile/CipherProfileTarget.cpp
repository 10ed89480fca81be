// Input: the JSON text of a cipher profile.

#include "FuzzTargets.h"
#include "gamenet/CipherProfile.h"

#include <exception>

namespace hall::fuzz {

int CipherProfileJson(const std::uint8_t* data, std::size_t size) {
    try {
        const CipherProfile profile = CipherProfile::Parse(AsText(data, size), "fuzz.json");
        for (int v = 0; v < 256; ++v) {
            Require(profile.RecvByteMap()[profile.SendByteMap()[v]] == v, "the tables invert each other");
            Require(profile.SendLookup()[v + 256] == profile.SendByteMap()[v], "the lookup repeats the table");
        }
    } catch (const CipherProfileError&) {
        // Refused profiles are the usual outcome.
    }
    return 0;
}

} // namespace hall::fuzz
