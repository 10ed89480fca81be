// The download list chained in the worker (one after the other, or several at once) keeps the order
// of its messages; a cut version list, empty path segments and links out of the data directory are
// refused.

#include "UpdateDriverFixture.h"
#include "update/DigestIndex.h"

namespace {

using updatetest::Files;
using updatetest::kUpdateFailureText;
using updatetest::ListOf;
using updatetest::Md5;
using updatetest::ReadFile;
using updatetest::UpdateDriverTest;
using updatetest::WriteFile;
namespace fs = std::filesystem;

class DownloadOrder : public UpdateDriverTest, public testing::WithParamInterface<int> {};

TEST_P(DownloadOrder, EachFileIsAnnouncedBeforeItsReportsAndTheScriptsStartAfterTheLast) {
    m_lanes = GetParam();
    Files served;
    for (int i = 0; i < 12; ++i)
        served["lua/m" + std::to_string(100 + i) + ".lua"] = std::string(1000 + 300 * i, 'a' + i % 26);
    WriteData({});
    WriteTree(0, served);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    m_scripts->onDoFile = [this](const std::string& name) {
        if (name == "Logic/Network")
            m_messages->seen.push_back("bootstrap");
    };
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    // The worker's report of the last file reaches the views through the event queue, possibly a
    // frame after the loop saw it and started the scripts (as before the loop was chained).
    for (int i = 0; i < 5; ++i)
        Frame(0.02);

    const std::vector<std::string>& seen = m_messages->seen;
    auto at = [&](const std::string& text) {
        return std::find(seen.begin(), seen.end(), text) - seen.begin();
    };
    const auto start = at("UpdateStart:12");
    const auto bootstrap = at("bootstrap");
    ASSERT_LT(start, bootstrap);
    std::ptrdiff_t lastAnnounce = -1;
    std::ptrdiff_t lastDone = -1;
    std::size_t k = 0;
    for (const auto& [path, bytes] : served) {
        const bool last = ++k == served.size();
        std::string url = hall::AppConst::m_kDownLoadUrl() + path + "?v=" + Md5(bytes);
        std::string local = (Data() / path).string();
        auto announced = at("UpdateMessage:gengxing" + url);
        auto done = at("UpdateDownload:" + local);
        ASSERT_LT(done, static_cast<std::ptrdiff_t>(seen.size())) << path;
        EXPECT_LT(start, announced) << path;
        EXPECT_LT(announced, done) << path;
        if (GetParam() == 1 && !last) {
            EXPECT_LT(done, bootstrap) << path;
        }
        EXPECT_GT(announced, lastAnnounce) << "files are announced in list order";
        if (GetParam() == 1) {
            EXPECT_GT(announced, lastDone) << "one file at a time: announced after the one before is in";
            // While the file before settles the next one may already arrive: none of its progress
            // shows before its announcement.
            auto between =
                std::count(seen.begin() + (lastDone + 1), seen.begin() + announced, "UpdateProgress");
            EXPECT_EQ(between, 0) << path;
        }
        lastAnnounce = announced;
        lastDone = done;
        EXPECT_EQ(ReadFile(Data() / path), bytes);
    }
    EXPECT_EQ(m_messages->Count("UpdateDownload:"), 12);
}

INSTANTIATE_TEST_SUITE_P(Lanes, DownloadOrder, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Lanes" + std::to_string(info.param);
                         });

struct CutCase {
    const char* name;
    std::string list;
};

class CutVersionList : public UpdateDriverTest, public testing::WithParamInterface<CutCase> {};

TEST_P(CutVersionList, FailsThePassAndKeepsTheGoodList) {
    WriteData({{"lua/Main.lua", "main"}}, "the good list\n");
    WriteTree(0, {{"lua/Main.lua", "main v2"}}, "p|hall|7\n", GetParam().list);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    EXPECT_EQ(m_messages->Count(std::string("UpdateFaild:") + kUpdateFailureText), 1);
    EXPECT_EQ(m_game->LinkResourceServerCount, 1);
    EXPECT_EQ(ReadFile(Data() / "files.txt"), "the good list\n");
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main");
    EXPECT_FALSE(Started());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CutVersionList,
    testing::Values(CutCase{"NoFinalLineFeed", "lua/Main.lua|" + Md5("main v2")},
                    CutCase{"CutInTheDigest", "lua/a.lua|" + Md5("a") + "\nlua/Main.lua|0123abc\n"},
                    CutCase{"LineWithoutDigest", "lua/a.lua|" + Md5("a") + "\nlua/Main.lua\n"}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST_F(UpdateDriverTest, EmptyPathSegmentsAreRefused) {
    WriteData({});
    WriteTree(0, {{"lua/Main.lua", "main"}, {"lua/x.lua", "x"}}, "p|hall|7\n",
              "lua/Main.lua|" + Md5("main") + "\nlua//x.lua|" + Md5("x") + "\n");
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_TRUE(Logged("GameManager: refused the unsafe version-list path \"lua//x.lua\""));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main");
    EXPECT_EQ(CountOf(Requested(server), "/hall/linux/lua//x.lua"), 0);
}

TEST_F(UpdateDriverTest, ALinkOutOfTheDataDirectoryIsNotWrittenThrough) {
    WriteData({});
    fs::path outside = m_scratch.Path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, Data() / "lua/out");
    WriteTree(0, {{"lua/Main.lua", "main"}, {"lua/out/evil.lua", "evil"}});
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_TRUE(Logged("GameManager: refused the unsafe version-list path \"lua/out/evil.lua\""));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main");
}

// A long list takes the comparison's threaded stats: only missing and changed files are fetched, and
// the refusals still come in list order.
TEST_F(UpdateDriverTest, ALongListFetchesOnlyMissingAndChangedFiles) {
    Files served;
    for (int i = 0; i < 150; ++i)
        served["lua/big/m" + std::to_string(1000 + i) + ".lua"] = "module " + std::to_string(i);
    Files local = served;
    local.erase("lua/big/m1007.lua");
    local.erase("lua/big/m1120.lua");
    local["lua/big/m1003.lua"] = "changed on the device";
    local["lua/big/m1149.lua"] = "changed too";
    local.erase("lua/big/m1060.lua"); // a link below
    WriteData(local);
    fs::path outside = m_scratch.Path() / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "linked.lua", "elsewhere");
    fs::create_symlink(outside / "linked.lua", Data() / "lua/big/m1060.lua");
    std::string list = ListOf(served);
    list += "lua//gap.lua|" + Md5("x") + "\n";
    WriteTree(0, served, "p|hall|7\n", list);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_EQ(m_messages->Count("UpdateDownload:"), 4);
    for (const char* path :
         {"lua/big/m1003.lua", "lua/big/m1007.lua", "lua/big/m1120.lua", "lua/big/m1149.lua"})
        EXPECT_EQ(ReadFile(Data() / path), served[path]) << path;
    EXPECT_EQ(CountOf(Requested(server), "/hall/linux/lua/big/m1001.lua"), 0);
    // The link leads out of the data directory: refused, and nothing is written through it.
    EXPECT_TRUE(Logged("GameManager: refused the unsafe version-list path \"lua/big/m1060.lua\""));
    EXPECT_EQ(ReadFile(outside / "linked.lua"), "elsewhere");
    EXPECT_TRUE(Logged("GameManager: refused the unsafe version-list path \"lua//gap.lua\""));
}

// A start with nothing to download keeps what it hashed (here every file: there was no index), so the
// next start hashes nothing; the version list, the same as the one in place, is not written again.
TEST_F(UpdateDriverTest, ANoChangeStartStoresTheDigestsItHashed) {
    Files files{{"lua/Main.lua", "main"}, {"lua/a.lua", "alpha"}, {"lua/b/c.lua", "charlie"}};
    WriteData(files, ListOf(files));
    WriteTree(0, files);
    const auto listBefore = hall::DigestIndex::StampOf(Data() / "files.txt");
    ASSERT_TRUE(listBefore);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_EQ(m_messages->Count("UpdateDownload:"), 0);
    hall::DigestIndex index;
    index.Load(Data());
    ASSERT_EQ(index.Size(), files.size());
    for (const auto& [path, bytes] : files) {
        auto stamp = hall::DigestIndex::StampOf(Data() / path);
        ASSERT_TRUE(stamp) << path;
        EXPECT_EQ(index.Lookup((Data() / path).string(), *stamp), Md5(bytes)) << path;
    }
    EXPECT_EQ(hall::DigestIndex::StampOf(Data() / "files.txt"), listBefore);
}

} // namespace
