/*
 * Finds which other bundles a template needs by walking its JSON and testing each text against the
 * "bundle:asset" form. The recursion carries the path of the current field for error messages and
 * one shared set for results, so a bundle referred to many times is listed once. The first missing
 * asset ends the walk with an exception.
 */
#include "hallpack/References.h"

#include "engine/Text.h"
#include "hallpack/PackError.h"

namespace hall {

namespace {

bool HasAsset(const ContentBundle& bundle, std::string_view asset) {
    // Both sides are lowered, so "Icon" finds "ICON"; sprites count as assets too.
    const std::string wanted = engine::AsciiLower(asset);
    for (const ContentAsset& a : bundle.assets)
        if (engine::AsciiLower(a.name) == wanted)
            return true;
    for (const ContentSprite& s : bundle.sprites)
        if (engine::AsciiLower(s.name) == wanted)
            return true;
    return false;
}

void Walk(const nlohmann::json& node, const std::string& pointer, const ContentBundle& owner,
          const ContentSource& content, const std::string& templateFile, std::set<std::string>& found) {
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it)
            Walk(it.value(), pointer + "/" + it.key(), owner, content, templateFile, found);
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            Walk(node[i], pointer + "/" + std::to_string(i), owner, content, templateFile, found);
    } else if (node.is_string()) {
        const std::string& text = node.get_ref<const std::string&>();
        const std::size_t colon = text.find(':');
        // Only a text with exactly one colon, not at its start, can be a reference: "a:b" goes on,
        // while ":b" and "a:b:c" stay plain text.
        if (colon == std::string::npos || colon == 0 || text.find(':', colon + 1) != std::string::npos)
            return;
        const ContentBundle* target = content.FindBundle(std::string_view(text).substr(0, colon));
        if (!target)
            return;
        const std::string asset = text.substr(colon + 1);
        if (!HasAsset(*target, asset))
            throw PackError(templateFile + ": field " + (pointer.empty() ? "/" : pointer) + " refers to \"" +
                            text + "\", but bundle '" + target->folder + "' has no asset '" + asset + "'");
        // Compares addresses, so owner must be the very object FindBundle returns, not a copy.
        // References to the own bundle are still checked above but not reported.
        if (target != &owner)
            found.insert(target->fileName);
    }
}

} // namespace

std::set<std::string> FindBundleReferences(const nlohmann::json& document, const ContentBundle& owner,
                                           const ContentSource& content, const std::string& templateFile) {
    std::set<std::string> found;
    Walk(document, "", owner, content, templateFile, found);
    return found;
}

} // namespace hall
