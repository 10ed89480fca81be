// The typed path: fetching from the data directory or the packaged content, merged requests,
// dependencies and reference counts, unloading.

#include "ResourceFixture.h"
#include "engine/Prefab.h"
#include "engine/assets/TextAsset.h"

#include <nlohmann/json.hpp>

namespace restest {
namespace {

std::string TextOf(const std::shared_ptr<engine::Object>& asset) {
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
    return text ? text->Text() : "<none>";
}

TEST_F(ResourceTest, TwoRequestsInOneFrameFetchTheBundleOnce) {
    WriteBundleFile(DataDir() / "hall.assetbundle", PanelBundle("hall.assetbundle"));
    // The receivers' actions keep a pointer to these objects, so they must stay alive until the
    // requests have settled.
    Received first, second;
    // "Hall" and "hall" lead to the same bundle path, which is what lets the two requests merge.
    res->LoadTemplate("Hall", "LoginPanel", first.Action());
    res->LoadAsset(engine::AssetKind::TextAsset, "hall", {"notice", "LoginPanel"}, second.Action());
    EXPECT_EQ(engine.Web().PendingCount(), 1u); // the second request joined the first one's routine
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();

    EXPECT_EQ(first.calls, 1);
    ASSERT_EQ(first.assets.size(), 1u);
    auto prefab = std::dynamic_pointer_cast<engine::Prefab>(first.assets[0]);
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->Document().at("name"), "LoginPanel");

    // Each receiver gets its own results, in the order of its names; a kind that does not fit is null.
    EXPECT_EQ(second.calls, 1);
    ASSERT_EQ(second.assets.size(), 2u);
    EXPECT_EQ(TextOf(second.assets[0]), "Welcome");
    EXPECT_EQ(second.assets[1], nullptr);
    // The bundle was fetched once but counts 2, one for each request served.
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 2);
    EXPECT_EQ(res->BaseDownloadingURL(), hall::Util::GetRelativePath());
}

TEST_F(ResourceTest, ABundleMissingFromTheDataDirectoryComesFromThePackagedContent) {
    // "hall" exists only in the packaged content, while "games" exists in both places with
    // different texts, so the text tells which copy was read.
    WriteBundleFile(PackagedDir() / "hall.assetbundle",
                    TextBundle("hall.assetbundle", {{"notice", "packaged"}}));
    WriteBundleFile(PackagedDir() / "games.assetbundle",
                    TextBundle("games.assetbundle", {{"notice", "packaged"}}));
    WriteBundleFile(DataDir() / "games.assetbundle",
                    TextBundle("games.assetbundle", {{"notice", "updated"}}));

    Received fromPackage;
    res->LoadAsset(engine::AssetKind::TextAsset, "hall", {"notice"}, fromPackage.Action());
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    ASSERT_EQ(fromPackage.assets.size(), 1u);
    EXPECT_EQ(TextOf(fromPackage.assets[0]), "packaged");
    EXPECT_EQ(res->BaseDownloadingURL(), hall::Util::AppContentPath_());

    // The data directory's copy wins when there is one.
    Received fromData;
    res->LoadAsset(engine::AssetKind::TextAsset, "games", {"notice"}, fromData.Action());
    ASSERT_TRUE(Settle("games.assetbundle")) << ErrorText();
    ASSERT_EQ(fromData.assets.size(), 1u);
    EXPECT_EQ(TextOf(fromData.assets[0]), "updated");
    // The base address follows the latest load: it pointed to the packaged content above and now
    // points back to the data directory.
    EXPECT_EQ(res->BaseDownloadingURL(), hall::Util::GetRelativePath());
}

TEST_F(ResourceTest, ARequestRefusedWhileInactiveLeavesNothingBehind) {
    WriteBundleFile(DataDir() / "hall.assetbundle", PanelBundle("hall.assetbundle"));
    host->SetActive(false);
    Received refused;
    res->LoadTemplate("hall", "LoginPanel", refused.Action());
    // A request left behind here would do harm later: the next one would join it and wait for a
    // routine that never started.
    EXPECT_FALSE(res->HasPendingRequests("hall.assetbundle"));

    host->SetActive(true);
    Received served;
    res->LoadTemplate("hall", "LoginPanel", served.Action());
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(served.calls, 1);
    // A count of 2 would mean that the refused request had been served along with the new one.
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
}

TEST_F(ResourceTest, InitializeLoadsTheManifestAndItsBundleList) {
    WriteManifest(DataDir(), {{"hall.assetbundle", {"common.assetbundle"}}, {"common.assetbundle", {}}});
    bool initialised = false;
    res->Initialize("StreamingAssets", [&] { initialised = true; });
    ASSERT_TRUE(PumpUntil([&] { return initialised; })) << ErrorText();
    ASSERT_NE(res->Manifest(), nullptr);
    ASSERT_TRUE(res->m_AllManifest.has_value());
    // The names come out sorted, although the dependent was listed first when the manifest was
    // written.
    EXPECT_EQ(*res->m_AllManifest, (std::vector<std::string>{"common.assetbundle", "hall.assetbundle"}));
    EXPECT_EQ(res->GetRealAssetPath("Common"), "common.assetbundle");
}

TEST_F(ResourceTest, AManifestBundleThatFailsToLoadLeavesInitOkUncalled) {
    // The file is there and can be fetched, but its bytes do not form a bundle, so it is the
    // loading step that fails.
    WriteRaw(DataDir() / "StreamingAssets", ToBytes("not a bundle at all"));
    bool initialised = false;
    res->Initialize("StreamingAssets", [&] { initialised = true; });
    // Settling shows that the failed request was also removed from the waiting list.
    ASSERT_TRUE(Settle("StreamingAssets"));
    // A few more frames, so that a late callback would still be noticed.
    Frames(3);
    EXPECT_FALSE(initialised);
    EXPECT_EQ(res->Manifest(), nullptr);
    EXPECT_EQ(CountLines(engine::LogType::Error, "OnLoadAsset--->>>StreamingAssets"), 1u);
}

/// hall depends on common; both bundles and the manifest are in the data directory.
class DependencyTest : public ResourceTest {
protected:
    // The manifest is loaded before a test requests a bundle, because dependencies are found
    // through it. The flag is a local captured by reference, which works because the wait ends
    // before SetUp returns.
    void SetUp() override {
        WriteManifest(DataDir(), {{"hall.assetbundle", {"common.assetbundle"}}, {"common.assetbundle", {}}});
        WriteBundleFile(DataDir() / "hall.assetbundle", PanelBundle("hall.assetbundle"));
        WriteBundleFile(DataDir() / "common.assetbundle", TextBundle("common.assetbundle", {{"font", "F"}}));
        bool initialised = false;
        res->Initialize("StreamingAssets", [&] { initialised = true; });
        ASSERT_TRUE(PumpUntil([&] { return initialised; })) << ErrorText();
    }

    // Picks an asset that the bundle really holds: "notice" from hall and "font" from common. The
    // receiver must outlive the request.
    void Load(const std::string& name, Received& into) {
        res->LoadAsset(engine::AssetKind::Any, name, {name == "hall" ? "notice" : "font"}, into.Action());
    }
};

TEST_F(DependencyTest, ADependencyFetchedForItsDependentStartsAtZeroAndGoesWithTheFirstRelease) {
    Received hall;
    Load("hall", hall);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(hall.calls, 1);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
    // A count of 0 still means loaded; a bundle that is not loaded has no count at all.
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 0);
    EXPECT_EQ(res->Dependencies().at("hall.assetbundle"), std::vector<std::string>{"common.assetbundle"});

    // The release takes hall from 1 to 0 and passes on to common, which already stood at 0, so
    // both are unloaded.
    res->UnloadAssetBundle("hall", true);
    EXPECT_FALSE(res->ReferenceCount("hall.assetbundle").has_value());
    EXPECT_FALSE(res->ReferenceCount("common.assetbundle").has_value());
    EXPECT_EQ(res->Dependencies().count("hall.assetbundle"), 0u);
    EXPECT_EQ(CountLines(engine::LogType::Log, "hall.assetbundle has been unloaded successfully"), 1u);
    EXPECT_EQ(CountLines(engine::LogType::Log, "common.assetbundle has been unloaded successfully"), 1u);
    // What was handed out lives on after a thorough unload.
    EXPECT_EQ(TextOf(hall.assets.at(0)), "Welcome");
}

TEST_F(DependencyTest, ALoadedDependencyGainsAReferenceWhenItsDependentIsFetched) {
    Received common, hall;
    Load("common", common);
    // Settling here makes sure that common is loaded, with a count of 1 from its own request,
    // before hall needs it. Fetching hall then makes it 2.
    ASSERT_TRUE(Settle("common.assetbundle")) << ErrorText();
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 1);
    Load("hall", hall);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 2);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
}

TEST_F(DependencyTest, ABundleHeldTwiceSurvivesOneReleaseAndItsDependenciesGoAtTheFirst) {
    Received one, two;
    // Both requests share one fetch, so hall counts 2 while common, fetched just once as a
    // dependency, stays at 0.
    Load("hall", one);
    Load("hall", two);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    ASSERT_EQ(res->ReferenceCount("hall.assetbundle"), 2);

    // The first release leaves hall at 1 but already releases common and drops hall's list of
    // dependencies.
    res->UnloadAssetBundle("hall", false);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
    EXPECT_FALSE(res->ReferenceCount("common.assetbundle").has_value());
    EXPECT_EQ(res->Dependencies().count("hall.assetbundle"), 0u);

    // The loaded check now needs no dependency: the second release unloads the bundle alone.
    res->UnloadAssetBundle("hall", false);
    EXPECT_FALSE(res->ReferenceCount("hall.assetbundle").has_value());
    // Still one line: the second release did not reach common again.
    EXPECT_EQ(CountLines(engine::LogType::Log, "common.assetbundle has been unloaded successfully"), 1u);
}

TEST_F(DependencyTest, ADependencyBeingFetchedIsWaitedForAndCounted) {
    Received common, hall;
    Load("common", common); // its fetch is running when hall needs it
    Load("hall", hall);
    // The only fetch under way is that of common; hall waits for it instead of starting another
    // one.
    EXPECT_EQ(engine.Web().PendingCount(), 1u);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    ASSERT_TRUE(Settle("common.assetbundle")) << ErrorText();
    EXPECT_EQ(common.calls, 1);
    EXPECT_EQ(hall.calls, 1);
    EXPECT_EQ(TextOf(hall.assets.at(0)), "Welcome");
    // One for its own request and one for hall, which found it already on its way.
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 2);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(DependencyTest, AReleasedDependencyIsFetchedAgainWithoutLosingTheDependentsCount) {
    Received common, hall, again;
    Load("common", common);
    Load("hall", hall);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    // Two releases of common take it away while hall still lists it.
    res->UnloadAssetBundle("common", false);
    res->UnloadAssetBundle("common", false);
    ASSERT_FALSE(res->ReferenceCount("common.assetbundle").has_value());
    // The loaded check covers the dependencies as well: hall still has its count, but it is not
    // returned while common is gone.
    EXPECT_EQ(res->GetLoadedAssetBundle("hall.assetbundle"), nullptr);

    Load("hall", again);
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(again.calls, 1);
    // The earlier request still counts, so hall goes from 1 to 2 and does not start over.
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 2);
    // Brought back purely as a dependency, common starts at 0 again.
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 0);
}

} // namespace
} // namespace restest
