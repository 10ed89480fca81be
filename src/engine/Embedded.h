#pragma once
// Files built into the binaries (see cmake/HallEmbed.cmake): a path relative to the embedded folder
// and its bytes.

#include <span>
#include <string_view>

namespace hall::embedded {

struct File {
    std::string_view path;
    std::string_view bytes;
};

} // namespace hall::embedded
