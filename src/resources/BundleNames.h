#pragma once
// How the bundle manager turns the names scripts and the manifest use into bundle paths, file names and
// fetch URLs.

#include "engine/assets/Hash128.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hall {

/// The bundle path of `abName`: the manifest bundle's name unchanged; otherwise the lower-cased name
/// with ".assetbundle" appended when missing, kept as it is when it holds a "/", else the first entry
/// of `allManifest` whose part after its last "/" begins with it. nullopt when a present list has no
/// such entry. `lowered` receives the lower-cased name with its extension (for the error line).
std::optional<std::string> ResolveBundlePath(std::string_view abName,
                                             const std::optional<std::vector<std::string>>& allManifest,
                                             std::string* lowered = nullptr);

/// Splits a manifest entry into the file name and its hash. In update mode the entry is
/// "name|hexhash"; without a "|" the hash is zero, and so is a hash that does not parse. Outside update
/// mode the entry is the file name and the hash the one read from "123456789".
std::pair<std::string, engine::Hash128> SplitBundleEntry(std::string_view entry, bool updateMode);

/// `name` with every byte other than letters, digits, "-", ".", "_", "~" and "/" percent-escaped, so
/// that a file URL built from it names exactly that file (a "?" or "#" would cut the URL short).
std::string EscapeUrlPath(std::string_view name);

} // namespace hall
