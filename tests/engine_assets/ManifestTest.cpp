/*
 * Checks how a dependency graph of bundles is built, ordered, stored and read back, and how the
 * 128-bit hashes in it are parsed. Build takes a map from bundle name to hash and direct
 * dependencies and works out the full lists from it. One test then sends such a manifest through a
 * real bundle and compares the answers on both sides.
 */
#include "BundleTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"

#include <gtest/gtest.h>

using namespace assettest;
using Names = std::vector<std::string>;

namespace {

// Dereferences the parse result unchecked, so it may only be given valid hex. Short input is
// filled with zeros on the right: "03" becomes 03 followed by thirty zeros.
engine::Hash128 HashOf(const std::string& hex) {
    return *engine::Hash128::Parse(hex);
}

// The dependencies of top are given with right before left, so a sorted result can be told from
// one that keeps the input order.
std::shared_ptr<engine::AssetBundleManifest> Diamond() {
    // top -> left, right; left -> base; right -> base, extra
    return engine::AssetBundleManifest::Build({
        {"top.assetbundle", {HashOf("01"), {"right.assetbundle", "left.assetbundle"}}},
        {"left.assetbundle", {HashOf("02"), {"base.assetbundle"}}},
        {"right.assetbundle", {HashOf("03"), {"base.assetbundle", "extra.assetbundle"}}},
        {"base.assetbundle", {HashOf("04"), {}}},
        {"extra.assetbundle", {HashOf("05"), {}}},
    });
}

} // namespace

TEST(Manifest, DiamondDependenciesAreFullAndInLoadOrder) {
    auto manifest = Diamond();
    // A bundle must come after everything it needs. Going through left first gives base, left;
    // then right adds extra and itself, while base, already listed, is not repeated.
    EXPECT_EQ(manifest->GetAllDependencies("top.assetbundle"),
              (Names{"base.assetbundle", "left.assetbundle", "extra.assetbundle", "right.assetbundle"}));
    EXPECT_EQ(manifest->GetDirectDependencies("top.assetbundle"),
              (Names{"left.assetbundle", "right.assetbundle"}));
    // A bundle without dependencies and a name the manifest does not know both give an empty list,
    // not an error.
    EXPECT_EQ(manifest->GetAllDependencies("base.assetbundle"), Names{});
    EXPECT_EQ(manifest->GetAllDependencies("unknown.assetbundle"), Names{});
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (Names{"base.assetbundle", "extra.assetbundle", "left.assetbundle", "right.assetbundle",
                     "top.assetbundle"}));
}

// The names run against the load order here, so a list that was merely sorted by name would fail.
TEST(Manifest, ChainComesDeepestFirst) {
    auto manifest = engine::AssetBundleManifest::Build({
        {"a.assetbundle", {{}, {"b.assetbundle"}}},
        {"b.assetbundle", {{}, {"c.assetbundle"}}},
        {"c.assetbundle", {{}, {"d.assetbundle"}}},
        {"d.assetbundle", {{}, {}}},
    });
    EXPECT_EQ(manifest->GetAllDependencies("a.assetbundle"),
              (Names{"d.assetbundle", "c.assetbundle", "b.assetbundle"}));
    EXPECT_EQ(manifest->GetAllDependencies("c.assetbundle"), (Names{"d.assetbundle"}));
}

TEST(Manifest, RefusesCyclesUnknownAndBadNames) {
    // Each case pairs an input with a piece of the message it must cause, so being refused for a
    // different reason also fails the test.
    const std::vector<std::pair<std::map<std::string, engine::ManifestBundleInput>, std::string>> cases = {
        {{{"a.assetbundle", {{}, {"b.assetbundle"}}}, {"b.assetbundle", {{}, {"a.assetbundle"}}}}, "cycle"},
        {{{"a.assetbundle", {{}, {"a.assetbundle"}}}}, "itself"},
        {{{"a.assetbundle", {{}, {"ghost.assetbundle"}}}}, "unknown bundle 'ghost.assetbundle'"},
        {{{"../a.assetbundle", {{}, {}}}}, "refused"},
    };
    for (const auto& [bundles, part] : cases) {
        try {
            engine::AssetBundleManifest::Build(bundles);
            // ADD_FAILURE does not leave the function as FAIL would, so the remaining cases still
            // run.
            ADD_FAILURE() << part << ": accepted";
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

TEST(Manifest, TravelsInTheManifestBundle) {
    auto manifest = Diamond();
    auto bundle =
        engine::AssetBundle::LoadFromMemory(engine::WriteManifestBundle(*manifest), "StreamingAssets");
    // The manifest is an ordinary asset with a fixed name and its own kind, independent of the
    // name given to the bundle.
    auto loaded = bundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest",
                                                                 engine::AssetKind::AssetBundleManifest);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetAllAssetBundles(), manifest->GetAllAssetBundles());
    EXPECT_EQ(loaded->GetAllDependencies("top.assetbundle"), manifest->GetAllDependencies("top.assetbundle"));
    EXPECT_EQ(loaded->GetAssetBundleHash("right.assetbundle").ToString(), "03000000000000000000000000000000");
    // The zero hash stands for an unknown bundle, so callers have to test IsZero and not expect an
    // exception.
    EXPECT_TRUE(loaded->GetAssetBundleHash("nope").IsZero());
}

// The direct lists give a only b, and b needs nothing, yet the stored full list of a also names c.
// Since c is a known bundle, only the comparison of the two lists can refuse this input.
TEST(Manifest, ParseRefusesAFullListThatDisagrees) {
    const std::string json = R"({"format": "hall.manifest", "version": 1, "bundles": {
        "a.assetbundle": {"hash": "0123456789abcdef0123456789abcdef", "dependencies": ["b.assetbundle"],
                          "allDependencies": ["b.assetbundle", "c.assetbundle"]},
        "b.assetbundle": {"hash": "0123456789abcdef0123456789abcdef"},
        "c.assetbundle": {"hash": "0123456789abcdef0123456789abcdef"}}})";
    EXPECT_THROW(engine::AssetBundleManifest::Parse(ToBytes(json), "m"), engine::AssetError);
}

TEST(Hash128, ParsesFullAndShortHexAndRefusesJunk) {
    EXPECT_EQ(engine::Hash128::Parse("0123456789ABCDEF0123456789abcdef")->ToString(),
              "0123456789abcdef0123456789abcdef");
    // Nine digits are padded on the right to 32, so they stay the leading digits of the hash.
    EXPECT_EQ(engine::Hash128::Parse("123456789")->ToString(), "12345678900000000000000000000000");
    // The last entry has 33 digits, one more than a hash holds; it must be refused, not cut off.
    for (const char* bad : {"", "xyz", "0123456789abcdef0123456789abcdef0"})
        EXPECT_FALSE(engine::Hash128::Parse(bad)) << bad;
}
