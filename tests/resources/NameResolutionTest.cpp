// Bundle names: resolution against the bundle list, entry splitting, fetch URLs, the package record.

#include "ResourceFixture.h"
#include "resources/BundleNames.h"

namespace restest {
namespace {

// Without the list the same name can resolve differently: "Hall" gives the listed entry with
// folder and hash in one case and plain "hall.assetbundle" in the other.
struct ResolveCase {
    const char* name;
    bool withList;
    const char* expected; ///< nullptr: no match
};

class ResolveTest : public ResourceTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, FollowsTheBundleList) {
    const ResolveCase& c = GetParam();
    // The order of the entries matters. Both "games/hall.assetbundle|abc" and "hall.assetbundle"
    // fit the name "Hall", and the earlier one has to win. "games/other" stands first to show that
    // entries that do not fit are passed over.
    if (c.withList)
        res->m_AllManifest = std::vector<std::string>{"games/other.assetbundle|00ff", "common.assetbundle",
                                                      "games/hall.assetbundle|abc", "hall.assetbundle"};
    const std::optional<std::string> path = res->GetRealAssetPath(c.name);
    if (c.expected) {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, c.expected);
        // A successful lookup must also be silent, so a resolver that logs an error and then falls
        // back to some name would fail here.
        EXPECT_EQ(ErrorText(), "");
    } else {
        EXPECT_FALSE(path.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveTest,
    ::testing::Values(ResolveCase{"StreamingAssets", true, "StreamingAssets"},
                      ResolveCase{"StreamingAssets", false, "StreamingAssets"},
                      // A path is taken as it is, lower-cased, without consulting the list.
                      ResolveCase{"UI/Main", true, "ui/main.assetbundle"},
                      ResolveCase{"UI/Main.assetbundle", true, "ui/main.assetbundle"},
                      // The first entry whose file part begins with the name, hash and folder kept.
                      ResolveCase{"Hall", true, "games/hall.assetbundle|abc"},
                      ResolveCase{"COMMON.assetbundle", true, "common.assetbundle"},
                      // Without a list a short name is only lower-cased and completed.
                      ResolveCase{"Hall", false, "hall.assetbundle"}, ResolveCase{"missing", true, nullptr}));

TEST_F(ResourceTest, AnUnknownShortNameIsLoggedAndRaisedToTheCaller) {
    res->m_AllManifest = std::vector<std::string>{"hall.assetbundle"};
    EXPECT_FALSE(res->GetRealAssetPath("Missing").has_value());
    EXPECT_EQ(CountLines(engine::LogType::Error, "GetRealAssetPath Error:>>missing.assetbundle"), 1u);

    Received received;
    // The lookup itself only logs and returns nothing, but the calls built on it throw. They do so
    // before anything is queued or fetched, which the last two checks confirm.
    EXPECT_THROW(res->LoadTemplate("Missing", "x", received.Action()), hall::ResourceError);
    EXPECT_THROW(res->LoadAsset("Missing", {"x"}, hall::AssetAction()), hall::ResourceError);
    EXPECT_THROW(res->UnloadAssetBundle("Missing", false), hall::ResourceError);
    EXPECT_FALSE(res->HasPendingRequests("missing.assetbundle"));
    EXPECT_EQ(engine.Web().PendingCount(), 0u);
}

struct SplitCase {
    bool updateMode;
    const char* entry;
    const char* name;
    const char* hash;
};

// In update mode the entry is split at the bar, and a hash that is absent or not hexadecimal
// becomes all zeros. Outside it the entry stays whole, bar included, with one fixed hash.
TEST_F(ResourceTest, EntriesSplitIntoFileNameAndHash) {
    const SplitCase cases[] = {
        {true, "games/hall.assetbundle|0123456789abcdef0123456789abcdef", "games/hall.assetbundle",
         "0123456789abcdef0123456789abcdef"},
        {true, "hall.assetbundle", "hall.assetbundle", "00000000000000000000000000000000"},
        {true, "hall.assetbundle|not-hex", "hall.assetbundle", "00000000000000000000000000000000"},
        {false, "hall.assetbundle|abc", "hall.assetbundle|abc", "12345678900000000000000000000000"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // The mode is a global setting that GetFileNameHash128 reads, so it has to be set before
        // each call.
        hall::AppConst::UpdateMode = c.updateMode;
        const auto [name, hash] = hall::ResourceManager::GetFileNameHash128(c.entry);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(hash.ToString(), c.hash);
    }
    // The setting outlives this test, so it is put back for the ones that run later in the same
    // process.
    hall::AppConst::UpdateMode = true;
}

TEST(BundleNames, FileUrlsNameExactlyTheFile) {
    EXPECT_EQ(hall::EscapeUrlPath("games/hall-1_x.assetbundle"), "games/hall-1_x.assetbundle");
    // The slash stays as it is because it separates folders. A question mark or hash sign left
    // unescaped would end the path early, and the percent sign must become %25 so that it is not
    // taken for the start of an escape.
    EXPECT_EQ(hall::EscapeUrlPath("a b?c#d%.assetbundle"), "a%20b%3Fc%23d%25.assetbundle");
}

TEST(PackInfo, TextFormListsTheFieldsInOrder) {
    hall::PackInfo info{"1.2.0", "900150983cd24fb0d6963f7d28e17f72", 1024, "http://127.0.0.1:8080/p.zip"};
    EXPECT_EQ(info.ToString(), "resVersion: 1.2.0, md5: 900150983cd24fb0d6963f7d28e17f72, size: 1024, url: "
                               "http://127.0.0.1:8080/p.zip");
}

} // namespace
} // namespace restest
