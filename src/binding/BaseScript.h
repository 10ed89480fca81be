#pragma once
// The embedded Lua text of the binding layer's base script.

#include <cstddef>

namespace binding {

extern const char kBaseScript[];
extern const std::size_t kBaseScriptSize;

} // namespace binding
