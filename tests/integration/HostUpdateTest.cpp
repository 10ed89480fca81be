// hallhost runs end to end against an in-process server: a run killed (SIGKILL) in the middle of a
// download followed by a clean one, and a headless run that presses the failure box's retry button.

#include "HostScenes.h"
#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests lay out a served tree, an older packaged copy and a data root below one temporary
// folder, then run hallhost against an in-process server. The kill test runs the same command line
// twice on one data root: the first run is killed once partial files show on disk, and the second
// must finish from what is left there. The retry test needs a single run, whose first request for
// the product configuration fails. Both poll the disk or the log instead of sleeping for a fixed
// time. Urlconfig_inserver.txt needs the server's port, so it is written between the server's
// start and the first run.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that can't be opened reads as an empty string, so a missing files.txt shows up as a
// failed comparison and not as an exception.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using testsupport::Child;

class HostUpdate : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // create_directories accepts a folder that already exists, so the name itself must keep
        // tests apart: the process id does so between processes, the random number between tests
        // of one process.
        m_root = fs::temp_directory_path() /
                 ("hall-integration-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_root);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path m_root;
};

/// Whether an unfinished download lies below `folder` (of a file whose name starts with `name`).
bool AnyPartial(const fs::path& folder, const std::string& name = {}, std::uintmax_t minBytes = 0) {
    std::error_code ec;
    // The kill test polls from the moment the host starts, when the data folder may not be there
    // yet; that counts as no download so far.
    if (!fs::exists(folder, ec))
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        std::string file = entry.path().filename().string();
        bool unfinished =
            file.find(".partial") != std::string::npos || file.find(".resume") != std::string::npos;
        // rfind with position 0 is a prefix test, and the empty default matches every name. With
        // "big.assetbundle." and 1, a file big.assetbundle.partial counts once it holds a byte,
        // while an empty one does not.
        if (unfinished && file.rfind(name, 0) == 0 && entry.file_size(ec) >= minBytes)
            return true;
    }
    return false;
}

class HostUpdateKilled : public HostUpdate, public testing::WithParamInterface<int> {};

TEST_P(HostUpdateKilled, KilledMidDownloadThenACleanSecondRunInstallsEveryFile) {
    // The served tree: a changed script and large bundles the configuration names.
    std::string big(3 * 1024 * 1024, '\0');
    // The fixed seed gives the same bundle in each run. Its varied bytes matter: a resume at a
    // wrong offset changes the MD5 sum, which a file of one repeated byte could hide.
    std::mt19937 bytes(7);
    for (char& c : big)
        c = static_cast<char>(bytes());
    const std::string bigMd5 = engine::Md5Hex(big);
    // A second bundle keeps a second lane busy when several files download at once.
    const std::string other(1024 * 1024, 'o');
    const std::string otherMd5 = engine::Md5Hex(other);
    const std::string config = "resourceConfig = {}\n"
                               "function resourceConfig.datingListToUpdate() return 'big.assetbundle|" +
                               bigMd5 + "', 'other.assetbundle|" + otherMd5 +
                               "' end\nfunction resourceConfig.AllManifest() return 'big.assetbundle' end\n";
    const std::string gameManager =
        "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('INTEGRATION INIT OK') end\n";
    // This table is the one source for the served files, their list and the final check of the
    // installed files, so a file added here is covered by all three.
    std::vector<std::pair<std::string, std::string>> served{{"big.assetbundle", big},
                                                            {"other.assetbundle", other},
                                                            {"lua/Logic/GameManager.lua", gameManager},
                                                            {"lua/Main.lua", "function Main() end\n-- v2\n"},
                                                            {"lua/config/resourceConfig.lua", config}};
    fs::path tree = m_root / "tree";
    std::string list;
    for (const auto& [path, content] : served) {
        Write(tree / "hall/linux" / path, content);
        list += path + "|" + engine::Md5Hex(content) + "\n";
    }
    Write(tree / "hall/linux/files.txt", list);
    Write(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
    Write(tree / "CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
    // The packaged copy is older: only the scripts, version one.
    fs::path app = m_root / "app";
    Write(app / "scenes/Start.json", hostscenes::kStartOnly);
    // This text lacks the "-- v2" line, so its sum differs from the served one and the update has
    // to replace it. GameManager.lua is not packaged at all, so the text it prints can only come
    // from an updated copy.
    Write(app / "StreamingAssets/lua/Main.lua", "function Main() end\n");
    Write(app / "StreamingAssets/files.txt",
          "lua/Main.lua|" + engine::Md5Hex("function Main() end\n") + "\n");

    // The big bundle is 12 times the rate value (3145728 / 262144) and the other one 4 times,
    // which leaves the polling below time to catch them unfinished.
    hall::TestHttpServer server(
        tree, {"*/big.assetbundle throttle rate=262144", "*/other.assetbundle throttle rate=262144"});
    Write(tree / "CommonQuorvex/Urlconfig_inserver.txt", "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    fs::path data = m_root / "data";
    std::vector<std::string> args{"--content",   app.string(),
                                  "--data-root", data.string(),
                                  "--server",    server.BaseUrl(),
                                  "--fps",       "60",
                                  "--run-for",   "120",
                                  "--progress",  "never",
                                  "--parallel",  std::to_string(GetParam())};
    {
        Child first(args, m_root / "first.log");
        // The small files are done long before the throttled bundle: the kill cuts the bundle.
        // With lanes to spare, both bundles are on their way at the moment of the kill.
        ASSERT_TRUE(first.WaitFor([&] {
            // At least one byte is asked for, so that the second run has something to resume. With
            // one lane the bundles need not overlap, so waiting for both could fail; only the run
            // with 4 lanes asks for it.
            return AnyPartial(data, "big.assetbundle.", 1) &&
                   (GetParam() == 1 || AnyPartial(data, "other.assetbundle.", 1));
        })) << first.Output();
        // SIGKILL can't be caught, so the host has no chance to tidy up. The Wait makes sure it is
        // gone before the disk is looked at and the second run uses the same folder.
        first.Signal(SIGKILL);
        first.Wait();
    }
    ASSERT_TRUE(AnyPartial(data)) << "the kill left the unfinished download behind";

    // Without the throttle the second run ends sooner. The server stays the same, so its log holds
    // the requests of both runs.
    server.Faults().Clear();
    Child second(args, m_root / "second.log");
    ASSERT_TRUE(second.WaitFor([&] { return second.OutputHas("INTEGRATION INIT OK"); })) << second.Output();
    second.Signal(SIGTERM);
    int status = second.Wait();
    // WIFEXITED is false for a process that the signal itself ended, so the host must handle
    // SIGTERM and leave with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << second.Output();

    fs::path dataDir = data / "quorvexslots";
    EXPECT_EQ(Read(dataDir / "files.txt"), list);
    for (const auto& [path, content] : served)
        EXPECT_EQ(engine::Md5FileHex(dataDir / path), engine::Md5Hex(content)) << path;
    EXPECT_FALSE(AnyPartial(data));
    // The second run went on from the bytes the first one had: it asked for the rest (206), and got
    // less than the whole bundle. (Answers of the killed run may be logged late, never as 206.)
    bool resumed = false;
    // The prefix test also takes a path with something after the name, such as a query. A 206 with
    // all 3145728 bytes would be a download from the start, so it does not count as resumed.
    for (const auto& entry : server.Log())
        if (entry.path.rfind("/hall/linux/big.assetbundle", 0) == 0 && entry.status == 206)
            resumed = resumed || (entry.bytes > 0 && entry.bytes < static_cast<std::int64_t>(big.size()));
    EXPECT_TRUE(resumed);
}

INSTANTIATE_TEST_SUITE_P(Lanes, HostUpdateKilled, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Parallel" + std::to_string(info.param);
                         });

TEST_F(HostUpdate, HeadlessRetryPressesTheFailureBoxButtonAndTheScriptsStart) {
    const std::string gameManager =
        "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('INTEGRATION INIT OK') end\n";
    const std::string main = "function Main() end\n";
    fs::path tree = m_root / "tree";
    Write(tree / "hall/linux/lua/Logic/GameManager.lua", gameManager);
    Write(tree / "hall/linux/lua/Main.lua", main);
    Write(tree / "hall/linux/files.txt", "lua/Logic/GameManager.lua|" + engine::Md5Hex(gameManager) +
                                             "\nlua/Main.lua|" + engine::Md5Hex(main) + "\n");
    Write(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
    Write(tree / "CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
    fs::path app = m_root / "app";
    Write(app / "scenes/Start.json", hostscenes::kPanelScene);
    Write(app / "StreamingAssets/lua/Main.lua", main);
    Write(app / "StreamingAssets/files.txt", "lua/Main.lua|" + engine::Md5Hex(main) + "\n");

    // With count=1 only the first request gets the 503; the one after the retry finds the file
    // written above, and the update can go on.
    hall::TestHttpServer server(tree, {"CommonQuorvex/productconfig_inserver.txt fail status=503 count=1"});
    Write(tree / "CommonQuorvex/Urlconfig_inserver.txt", "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    std::vector<std::string> args{"--content",
                                  app.string(),
                                  "--data-root",
                                  (m_root / "data").string(),
                                  "--server",
                                  server.BaseUrl(),
                                  "--fps",
                                  "60",
                                  "--run-for",
                                  "120",
                                  "--retry-on-failure",
                                  "1",
                                  "--progress",
                                  "always"};
    Child host(args, m_root / "host.log", false);
    ASSERT_TRUE(host.WaitFor([&] { return host.OutputHas("INTEGRATION INIT OK"); })) << host.Output();
    host.Signal(SIGTERM);
    host.Wait();
    // The output is read after the Wait, so the checks see the complete text of the run, in which
    // the failure, the retry and the finished update must all appear.
    std::string output = host.Output();
    EXPECT_NE(output.find("hallhost: update failed: Can not Client Sever"), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: retrying on the next resource server"), std::string::npos) << output;
    EXPECT_NE(output.find("% Updating..."), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: update done; scripts started"), std::string::npos) << output;
}

} // namespace
