// The update driver's state machine end to end against loopback servers: one case per path.

#include "UpdateDriverFixture.h"

namespace {

using updatetest::Files;
using updatetest::kUpdateFailureText;
using updatetest::ListOf;
using updatetest::Md5;
using updatetest::ReadFile;
using updatetest::UpdateDriverTest;
using updatetest::WriteFile;
namespace fs = std::filesystem;

// The data directory does not exist yet, so the packaged copy is extracted before the served list
// is compared with it. Main.lua differs between the two and Network.lua does not, so exactly one
// file is left to update.
TEST_F(UpdateDriverTest, FirstRunExtractsUpdatesChangedFilesAndStartsTheScripts) {
    Files packaged{{"lua/Main.lua", "main v1"}, {"lua/Logic/Network.lua", "net v1"}};
    Files served{{"lua/Main.lua", "main v2"}, {"lua/Logic/Network.lua", "net v1"}};
    WritePackaged(packaged);
    WriteTree(0, served);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    // The worker's report of the last file reaches the views through the event queue a frame later.
    for (int i = 0; i < 5; ++i)
        Frame(0.02);

    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main v2");
    EXPECT_EQ(ReadFile(Data() / "lua/Logic/Network.lua"), "net v1");
    EXPECT_EQ(ReadFile(Data() / "files.txt"), ListOf(served));
    // The prefix leaves the second number open: two packaged files give two messages, both with
    // the total 2.
    EXPECT_EQ(m_messages->Count("UpdateExtract:2/"), 2);
    EXPECT_EQ(m_messages->Count("UpdateStart:1"), 1);
    EXPECT_EQ(m_messages->Count("UpdateDownload"), 1);
    // Directory and ProductID both come from the served line "p|hall|7"; before the pass they were
    // empty and 1.
    EXPECT_EQ(hall::AppConst::m_kUpdateDirectory, "hall");
    EXPECT_EQ(hall::AppConst::ProductID, 7);
    // Only the changed file was fetched.
    std::vector<std::string> paths = Requested(server);
    EXPECT_GE(CountOf(paths, "/hall/linux/lua/Main.lua"), 1); // a slow machine may restart a stalled one
    EXPECT_EQ(CountOf(paths, "/hall/linux/lua/Logic/Network.lua"), 0);
    // The bootstrap order.
    const auto& s = *m_scripts;
    EXPECT_LT(s.IndexOf("InitStart"), s.IndexOf("DoFile:Logic/Network"));
    EXPECT_LT(s.IndexOf("DoFile:Logic/Network"), s.IndexOf("DoFile:Logic/GameManager"));
    EXPECT_LT(s.IndexOf("DoFile:Logic/GameManager"), s.IndexOf("GameManager.Awake"));
    EXPECT_LT(s.IndexOf("GameManager.Awake"), s.IndexOf("Network.Start"));
    EXPECT_LT(s.IndexOf("Network.Start"), s.IndexOf("GameManager.OnInitOK"));
    // Closes the chain above as well: IndexOf gives -1 for a missing call, which would satisfy the
    // first comparison, so InitStart has to be shown to have run.
    EXPECT_EQ(s.Count("InitStart"), 1);
}

// The data directory has files but no files.txt, which must count as not installed. The stray file
// proves that the old content is removed and not merely overwritten.
TEST_F(UpdateDriverTest, MissingFilesTxtExtractsAgainAndWipesTheOldData) {
    WritePackaged({{"lua/Main.lua", "main"}});
    WriteFile(Data() / "lua/Main.lua", "stale");
    WriteFile(Data() / "stray.bin", "left over");
    UseResourceServers({DeadUrl()}); // after the extraction no server answers: the local files start
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_FALSE(fs::exists(Data() / "stray.bin"));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main");
    EXPECT_TRUE(fs::exists(Data() / "files.txt"));
    // The list's temporary name during extraction must be gone once files.txt is in place.
    EXPECT_FALSE(fs::exists(Data() / "files.txt.extracting"));
}

// The packaged list names lua/Gone.lua, which is not in the package, so extraction fails partway.
// No resource server is set up because the pass is not meant to get that far.
TEST_F(UpdateDriverTest, MissingPackagedFileShowsTheUnpackingFailure) {
    WritePackaged({{"lua/Main.lua", "main"}}, "lua/Main.lua|x\nlua/Gone.lua|y\n");
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    EXPECT_EQ(m_messages->Count("UpdateFaild:Please check whether the file exists"), 1);
    // 20 frames, 0.4 s on the manual clock, in which a wrong start after the failure would show.
    for (int i = 0; i < 20; ++i)
        Frame(0.02);
    EXPECT_FALSE(Started());
    // The list is not in place: the next start extracts again.
    EXPECT_FALSE(fs::exists(Data() / "files.txt"));
}

// With installed files present and no server reachable, the driver must fall back to what it has
// instead of stopping with a failure box.
TEST_F(UpdateDriverTest, ResourceServerThatNeverAnswersStartsTheScriptsWithLocalFiles) {
    WriteData({{"lua/Main.lua", "local"}});
    UseResourceServers({DeadUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    // The request counter starts at 1, and two failed requests leave it at 2 before the driver
    // gives up.
    EXPECT_EQ(LogCount("wwwPort.2222---:"), 2);
    EXPECT_EQ(hall::AppConst::UpdateURLReqCount, 2);
    EXPECT_TRUE(Logged("没有更新域名"));
    // IndexOf gives -1 for a missing call, so at least 0 means that the configuration script ran.
    EXPECT_GE(m_scripts->IndexOf("DoFile:config/resourceConfig"), 0);
    EXPECT_LT(m_scripts->IndexOf("Call:resourceConfig.AllManifest"), m_scripts->IndexOf("InitStart"));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "local");
}

// One product configuration text and the state it must leave. The error line is looked at only
// when the pass must stop.
struct ProductCase {
    const char* name;
    const char* config;
    bool proceeds;
    const char* directory;
    int productId;
    const char* errorLine;
};

class ProductConfig : public UpdateDriverTest, public testing::WithParamInterface<ProductCase> {};

// An installed but empty data directory skips extraction, so the configuration text alone decides
// whether the pass goes on. A stop must show in the log and in breakUpdate, without a failure
// message.
TEST_P(ProductConfig, SelectsTheEntryOrStopsWithoutABox) {
    const ProductCase& c = GetParam();
    WriteData({});
    // An empty version list: a pass that gets through the configuration starts the scripts at once.
    WriteTree(0, {}, c.config, "");
    // The directories a wrong choice would lead to hold empty lists too, so such a pass would also
    // start the scripts and fail on the directory check below instead of running into the frame
    // cap.
    WriteFile(Tree(0) / "other/linux/files.txt", "");
    WriteFile(Tree(0) / "old/linux/files.txt", "");
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    if (c.proceeds) {
        ASSERT_TRUE(RunUntil([&] { return Started(); }));
    } else {
        ASSERT_TRUE(RunUntil([&] { return Logged(c.errorLine); }));
        for (int i = 0; i < 20; ++i)
            Frame(0.02);
        EXPECT_FALSE(Started());
        EXPECT_TRUE(m_game->breakUpdate);
        EXPECT_EQ(m_messages->Count("UpdateFaild"), 0);
    }
    // Checked for stopped passes as well: what was parsed before the stop stays set, and an ID of
    // 1 is the value from SetUp().
    EXPECT_EQ(hall::AppConst::m_kUpdateDirectory, c.directory);
    EXPECT_EQ(hall::AppConst::ProductID, c.productId);
}

// A line reads name|directory|ID with an optional version, and the running version is 1.0.0. In
// "VersionLineAfterDefault" the line without a version first sets old and 3, then the matching one
// replaces them with hall and 5. Of two lines without a version the later wins, but a matching
// version ends the reading, so old and 8 are not reached. "BadDefaultThenGoodStillStops" ends with
// hall and 3 and must stop all the same, because an earlier ID was bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductConfig,
    testing::Values(ProductCase{"DefaultLine", "p|hall|7\n", true, "hall", 7, ""},
                    ProductCase{"VersionLineAfterDefault", "p|old|3\r\np|hall|5|1.0.0\n", true, "hall", 5,
                                ""},
                    ProductCase{"OtherVersionSkipped", "p|other|9|2.0.0\np|hall|4\n", true, "hall", 4, ""},
                    ProductCase{"LaterDefaultWins", "p|old|2\np|hall|6\n", true, "hall", 6, ""},
                    ProductCase{"FirstMatchingVersionEndsReading", "p|hall|5|1.0.0\np|old|8|1.0.0\n", true,
                                "hall", 5, ""},
                    ProductCase{"MinusOne", "p|hall|-1\n", false, "hall", 1, "ProductID 获取出错"},
                    ProductCase{"NotANumber", "p|hall|abc\n", false, "hall", 1, "ProductID 获取出错"},
                    ProductCase{"BadDefaultThenGoodStillStops", "p|old|x\np|hall|3\n", false, "hall", 3,
                                "ProductID 获取出错"},
                    ProductCase{"NoEntry", "p|hall\n", false, "", 1, "热更新目录拉取错误"},
                    ProductCase{"Empty", "", false, "", 1, "热更新目录拉取错误"}),
    [](const testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

TEST_F(UpdateDriverTest, EmptyVersionListStartsTheScriptsWithoutProbing) {
    WriteData({});
    // The first line is blank, and that alone makes the list count as empty, although a file line
    // follows it.
    WriteTree(0, {}, "p|hall|7\n", "\r\nlua/Main.lua|0123\n");
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_FALSE(Logged("获取可用的更新域名"));
    EXPECT_EQ(CountOf(Requested(server), "/hall/linux/files.txt"), 1); // the list, no probe
}

// The list request is answered with status 503. The installed list must survive, since a replaced
// one would make the next comparison work on a release that was never fetched.
TEST_F(UpdateDriverTest, FailedVersionListKeepsTheOldListAndShowsTheBox) {
    WriteData({}, "old list\n");
    WriteTree(0, {{"lua/Main.lua", "x"}});
    auto& server = Serve(0, {"hall/linux/files.txt fail status=503"});
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    EXPECT_EQ(m_messages->Count(std::string("UpdateFaild:") + kUpdateFailureText), 1);
    // One failed pass raises the counter from 0 to 1.
    EXPECT_EQ(m_game->LinkResourceServerCount, 1);
    EXPECT_EQ(ReadFile(Data() / "files.txt"), "old list\n");
    for (int i = 0; i < 20; ++i)
        Frame(0.02);
    EXPECT_FALSE(Started());
}

// Fails one step earlier than the version list, yet must be counted and shown in the same way.
TEST_F(UpdateDriverTest, FailedProductConfigurationCountsAndShowsTheBox) {
    WriteData({});
    WriteTree(0, {});
    auto& server = Serve(0, {"CommonQuorvex/productconfig_inserver.txt fail status=500"});
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    EXPECT_TRUE(Logged("读取版本出错"));
    EXPECT_EQ(m_game->LinkResourceServerCount, 1);
}

// The resource server works, but both download servers it names are dead, so the probes move from
// one to the other until the counter ends them and the local files are started.
TEST_F(UpdateDriverTest, ProbeFailuresRotateDownloadServersUntilTheCounterGivesUp) {
    WriteData({{"lua/Main.lua", "local"}});
    WriteTree(0, {{"lua/Main.lua", "served"}});
    auto& server = Serve(0);
    std::string dead1 = DeadUrl(), dead2 = DeadUrl();
    // Drops the 7 characters of the scheme and the final slash: a base URL of 22 characters leaves
    // 22 - 8 = 14 for host and port.
    auto hostPort = [](std::string url) { return url.substr(7, url.size() - 8); };
    WriteUrlConfig(0, hostPort(dead1) + "|" + hostPort(dead2) + "\n");
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_EQ(LogCount("获取可用的更新域名"), 3); // counter 1 -> 2 -> 3, then 2 < 3 gives up
    EXPECT_EQ(hall::AppConst::RelDownURLReqCount, 3);
    // The served version was never reached, so the installed text must still be there.
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "local");
    EXPECT_LT(m_scripts->IndexOf("Call:resourceConfig.AllManifest"), m_scripts->IndexOf("InitStart"));
}

// The configuration script decides which bundles are fetched, so a changed one has to be
// downloaded before it runs. Of the other served files, Main.lua is unchanged, one bundle is named
// for the start-up update, and one appears only in the manifest.
TEST_F(UpdateDriverTest, ChangedConfigurationScriptIsDownloadedBeforeItRuns) {
    Files served{{"lua/config/resourceConfig.lua", "config v2"},
                 {"lua/Main.lua", "main"},
                 {"hall.assetbundle", "bundle bytes v2"},
                 {"games.assetbundle", "not fetched at start-up"}};
    WriteData({{"lua/config/resourceConfig.lua", "config v1"}, {"lua/Main.lua", "main"}});
    WriteTree(0, served);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    std::string seenConfig;
    // Reads the script from disk at the moment it is first run; later runs do not overwrite what
    // was seen.
    m_scripts->onDoFile = [&](const std::string& name) {
        if (name == "config/resourceConfig" && seenConfig.empty())
            seenConfig = ReadFile(Data() / "lua/config/resourceConfig.lua");
    };
    // The spaces around this entry and in the manifest below are deliberate: the driver has to
    // trim them, or the file name and digest would not match.
    m_scripts->functions["resourceConfig.datingListToUpdate"] = {" hall.assetbundle|" +
                                                                 Md5("bundle bytes v2") + " "};
    m_scripts->functions["resourceConfig.AllManifest"] = {"hall.assetbundle ", "games.assetbundle"};
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_EQ(seenConfig, "config v2");
    EXPECT_EQ(ReadFile(Data() / "hall.assetbundle"), "bundle bytes v2");
    // Listed in the version list and in the manifest, but not in datingListToUpdate, so it must
    // not be fetched at start-up.
    EXPECT_FALSE(fs::exists(Data() / "games.assetbundle"));
    // Has to hold before the value is dereferenced on the next line.
    ASSERT_TRUE(m_resources->m_AllManifest.has_value());
    EXPECT_EQ(*m_resources->m_AllManifest,
              (std::vector<std::string>{"hall.assetbundle", "games.assetbundle"}));
    EXPECT_EQ(m_messages->Count("UpdateStart:1"), 1); // the bundle; the script went first on its own
}

// One list entry climbs out of the data directory. It must be skipped and logged while the rest of
// the list is still installed.
TEST_F(UpdateDriverTest, UnsafeVersionListPathIsRefused) {
    WriteData({});
    std::string evil = "escaped";
    // The file really exists where the path leads on the server, and its digest in the list is
    // right, so neither a failed download nor a digest mismatch can hide a missing path check.
    WriteFile(Tree(0) / "hall/evil.txt", evil);
    WriteTree(0, {{"lua/Main.lua", "main"}}, "p|hall|7\n",
              "lua/Main.lua|" + Md5("main") + "\nlua/../../evil.txt|" + Md5(evil) + "\n");
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_TRUE(Logged("GameManager: refused the unsafe version-list path \"lua/../../evil.txt\""));
    // From the data directory, lua/../../evil.txt leads to its parent, so that is where an escaped
    // file would land.
    EXPECT_FALSE(fs::exists(Data().parent_path() / "evil.txt"));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main");
}

// The server corrupts the file's bytes while the list holds the digest of the good ones, so the
// download completes with content that must not be accepted.
TEST_F(UpdateDriverTest, ServedFileWithWrongBytesIsNeverInstalled) {
    WriteData({{"lua/Main.lua", "good old"}});
    WriteTree(0, {{"lua/Main.lua", "new bytes"}});
    auto& server = Serve(0, {"hall/linux/lua/Main.lua corrupt"});
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild:Error>:Can not DownLoad File") > 0; }));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "good old");
    EXPECT_FALSE(Started());
    // The rejected download must not leave its temporary file behind anywhere below the data
    // directory.
    for (const auto& entry : fs::recursive_directory_iterator(Data()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

// The first server fails on the product configuration and the second serves an empty list, so a
// retry that really changes servers starts the scripts straight away.
TEST_F(UpdateDriverTest, RetryAfterAFailureRunsANewPassOnTheNextServerAndStartsOnce) {
    WriteData({});
    WriteTree(0, {}, "p|hall|7\n", "");
    WriteTree(1, {}, "p|hall|7\n", "");
    auto& first = Serve(0, {"CommonQuorvex/productconfig_inserver.txt fail status=500"});
    auto& second = Serve(1);
    UseResourceServers({first.BaseUrl(), second.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    // The switch has to come before the new pass, or that pass would ask the failing server again.
    hall::AppConst::SwitchResourceURL();
    m_game->OnUpdateResource();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    // Further frames in which leftovers of the first pass could start the scripts a second time.
    for (int i = 0; i < 20; ++i)
        Frame(0.02);
    EXPECT_EQ(m_game->BootstrapCount(), 1);
    // The successful pass clears the failure counted by the first one.
    EXPECT_EQ(m_game->LinkResourceServerCount, 0);
    EXPECT_EQ(CountOf(Requested(second), "/CommonQuorvex/productconfig_inserver.txt"), 1);
}

} // namespace
