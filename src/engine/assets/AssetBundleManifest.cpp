/*
 * Turns a set of bundles with hashes and direct dependencies into a manifest that also holds each
 * bundle's full dependency list in load order, and moves that manifest to and from JSON. Parse
 * reads and checks the JSON shape, then hands the plain inputs to Build, so both routes pass the
 * same name, reference and cycle checks. Build validates first and runs DependencyOrder second,
 * because the walk relies on every dependency being a key of the map. The getters then answer from
 * the stored lists without walking the graph again.
 */
#include "engine/assets/AssetBundleManifest.h"

#include "engine/assets/AssetKind.h"
#include "engine/assets/BundleFormat.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace engine {

namespace {

// Post-order walk over sorted direct dependencies: every bundle comes after what it needs.
class DependencyOrder {
public:
    // Keeps a reference to the map, not a copy, so the map must outlive this object.
    explicit DependencyOrder(const std::map<std::string, ManifestBundleInput>& bundles)
        : m_bundles(bundles) {}

    // Starts from cleared state, so one object can serve many roots. With hall needing common and
    // common needing base, the walk yields base, common, hall; dropping the last leaves base,
    // common.
    std::vector<std::string> For(const std::string& root) {
        m_done.clear();
        m_order.clear();
        m_path.clear();
        Visit(root);
        m_order.pop_back(); // the root itself
        return m_order;
    }

private:
    // A name is on m_path while its dependencies are being walked and moves to m_done afterwards.
    // Meeting a done name is harmless sharing, as when two bundles need the same base; meeting one
    // still on the path means a cycle.
    void Visit(const std::string& name) {
        if (m_done.count(name))
            return;
        if (std::find(m_path.begin(), m_path.end(), name) != m_path.end()) {
            // The message starts at the repeated name, not at the root: with path a, b, c and c
            // needing b, it reads "b -> c -> b".
            std::string cycle;
            auto from = std::find(m_path.begin(), m_path.end(), name);
            for (auto it = from; it != m_path.end(); ++it)
                cycle += *it + " -> ";
            throw AssetError("dependency cycle: " + cycle + name);
        }
        m_path.push_back(name);
        // Sorted on a copy because the map is const; the sort makes the order independent of how
        // the input listed its dependencies.
        std::vector<std::string> direct = m_bundles.at(name).dependencies;
        std::sort(direct.begin(), direct.end());
        for (const std::string& dep : direct)
            Visit(dep);
        m_path.pop_back();
        m_done.insert(name);
        // Appended only after all its dependencies, which is what makes m_order a load order and
        // puts the root last.
        m_order.push_back(name);
    }

    const std::map<std::string, ManifestBundleInput>& m_bundles;
    std::set<std::string> m_done;
    std::vector<std::string> m_path;
    std::vector<std::string> m_order;
};

std::vector<std::string> SortedUnique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> NameList(const nlohmann::json& value, const std::string& what) {
    if (!value.is_array())
        throw AssetError(what + " must be a list of bundle names");
    std::vector<std::string> names;
    for (const auto& item : value) {
        if (!item.is_string())
            throw AssetError(what + " must be a list of bundle names");
        names.push_back(item.get<std::string>());
    }
    return names;
}

} // namespace

// Checks the whole input before any walk starts, since Visit looks names up with at(), which
// throws std::out_of_range rather than AssetError for a missing key. The manifest bundle's own
// name is refused as an entry.
std::shared_ptr<AssetBundleManifest>
AssetBundleManifest::Build(const std::map<std::string, ManifestBundleInput>& bundles) {
    for (const auto& [name, input] : bundles) {
        if (!IsValidBundleName(name) || name == kManifestBundleName)
            throw AssetError("bundle name '" + name + "' is refused");
        for (const std::string& dep : input.dependencies) {
            if (dep == name)
                throw AssetError("bundle '" + name + "' depends on itself");
            if (!bundles.count(dep))
                throw AssetError("bundle '" + name + "' depends on unknown bundle '" + dep + "'");
        }
    }
    auto manifest = std::make_shared<AssetBundleManifest>();
    manifest->SetName(std::string(kManifestAssetName));
    DependencyOrder order(bundles);
    // The direct list loses its duplicates here; the full list needs no such step because m_done
    // lets each name in once.
    for (const auto& [name, input] : bundles)
        manifest->m_bundles[name] = Entry{input.hash, SortedUnique(input.dependencies), order.For(name)};
    return manifest;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::span<const std::uint8_t> json,
                                                                std::string_view context) {
    const std::string where = std::string(context) + ": ";
    // With exceptions turned off, malformed text gives a discarded value, which the next check
    // turns into an AssetError.
    nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw AssetError(where + "the manifest is not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kManifestFormatName)
        throw AssetError(where + "'format' is not \"" + std::string(kManifestFormatName) + "\"");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kManifestFormatVersion)
        throw AssetError(where + "manifest version is not " + std::to_string(kManifestFormatVersion));
    auto list = doc.find("bundles");
    if (list == doc.end() || !list->is_object())
        throw AssetError(where + "'bundles' must be an object");

    // The stated full lists are kept apart from the inputs: they are only compared with the
    // computed ones and never stored in the manifest.
    std::map<std::string, ManifestBundleInput> inputs;
    std::map<std::string, std::vector<std::string>> stated;
    for (auto it = list->begin(); it != list->end(); ++it) {
        const std::string bundleWhere = "bundle '" + it.key() + "'";
        const nlohmann::json& value = it.value();
        if (!value.is_object())
            throw AssetError(where + bundleWhere + " must be an object");
        ManifestBundleInput input;
        auto hash = value.find("hash");
        // The length is tested before Hash128::Parse, and the dereference below relies on both
        // tests having passed.
        if (hash == value.end() || !hash->is_string() || hash->get<std::string>().size() != 32 ||
            !Hash128::Parse(hash->get<std::string>()))
            throw AssetError(where + bundleWhere + ": 'hash' must be 32 hexadecimal digits");
        input.hash = *Hash128::Parse(hash->get<std::string>());
        auto deps = value.find("dependencies");
        // A missing 'dependencies' means none, while one that is present must be a list of
        // strings.
        if (deps != value.end())
            input.dependencies = NameList(*deps, where + bundleWhere + ": 'dependencies'");
        auto all = value.find("allDependencies");
        if (all != value.end())
            stated[it.key()] = NameList(*all, where + bundleWhere + ": 'allDependencies'");
        inputs[it.key()] = std::move(input);
    }
    std::shared_ptr<AssetBundleManifest> manifest;
    try {
        manifest = Build(inputs);
    } catch (const AssetError& e) {
        // Build knows nothing of the context, so its message gets the prefix here.
        throw AssetError(where + e.what());
    }
    // An absent 'allDependencies' is accepted without comparison. Both sides are sorted and
    // stripped of duplicates, so only membership counts: base, common and common, base agree, but
    // common alone does not.
    for (const auto& [name, all] : stated) {
        std::vector<std::string> computed = manifest->GetAllDependencies(name);
        if (SortedUnique(all) != SortedUnique(computed))
            throw AssetError(where + "bundle '" + name +
                             "': 'allDependencies' disagrees with 'dependencies'");
    }
    return manifest;
}

// nlohmann::json keeps object keys sorted by default, so the same content gives the same text
// whatever order the keys are added in.
std::string AssetBundleManifest::ToJson() const {
    nlohmann::json bundles = nlohmann::json::object();
    for (const auto& [name, entry] : m_bundles)
        bundles[name] = {
            {"hash", entry.hash.ToString()}, {"dependencies", entry.direct}, {"allDependencies", entry.all}};
    nlohmann::json doc = {
        {"format", kManifestFormatName}, {"version", kManifestFormatVersion}, {"bundles", bundles}};
    return doc.dump(2) + "\n";
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(m_bundles.size());
    for (const auto& [name, entry] : m_bundles)
        names.push_back(name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    // The map's std::less<> comparator lets a string_view be looked up without building a string.
    auto it = m_bundles.find(name);
    return it == m_bundles.end() ? std::vector<std::string>{} : it->second.all;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    auto it = m_bundles.find(name);
    return it == m_bundles.end() ? std::vector<std::string>{} : it->second.direct;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view name) const {
    auto it = m_bundles.find(name);
    return it == m_bundles.end() ? Hash128{} : it->second.hash;
}

bool AssetBundleManifest::Contains(std::string_view name) const {
    return m_bundles.find(name) != m_bundles.end();
}

} // namespace engine
