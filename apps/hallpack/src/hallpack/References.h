#pragma once
// References from a template to assets of other bundles. A reference is a JSON text value of exactly the
// form "<bundle>:<asset>", where <bundle> is the name of a bundle folder of the content (any case, with
// or without ".assetbundle") and <asset> an asset of it. Texts whose first part names no bundle are
// plain text and left alone.

#include "hallpack/Content.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace hall {

/// File names of the other bundles `document` (a template of `owner`) refers to. Throws PackError,
/// naming `templateFile` and the field, for a reference to an asset its bundle does not have.
std::set<std::string> FindBundleReferences(const nlohmann::json& document, const ContentBundle& owner,
                                           const ContentSource& content, const std::string& templateFile);

} // namespace hall
