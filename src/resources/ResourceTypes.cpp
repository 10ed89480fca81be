/*
 * Builds the one-line text form of a package description, size in decimal.
 */
#include "resources/ResourceTypes.h"

namespace hall {

std::string PackInfo::ToString() const {
    return "resVersion: " + resVersion + ", md5: " + md5 + ", size: " + std::to_string(size) +
           ", url: " + url;
}

} // namespace hall
