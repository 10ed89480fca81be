// A first start of hallhost killed (SIGKILL) at 30 moments spread over the extraction of its packaged
// files and the download of a few hundred more, each followed by a clean start: the data directory it
// leaves holds exactly the served version list, every file with its listed digest, and nothing else.
// The moments are chosen by the progress seen in the data directory, never by time.

#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "integration/HostScenes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int kMoments = 30;
constexpr int kPackaged = 60; // extracted on the first start, all of them changed on the server
constexpr int kNew = 140;     // only on the server
constexpr int kBlobs = 4;     // larger files, throttled, so that some kills cut a transfer

std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 26);
    return bytes;
}

/// Files by path below the data directory.
using Tree = std::map<std::string, std::string>;

std::string ListOf(const Tree& files) {
    std::string list;
    for (const auto& [path, content] : files)
        list += path + "|" + engine::Md5Hex(content) + "\n";
    return list;
}

/// Every regular file below `folder`, by relative path.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return found;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            found.insert(fs::relative(it->path(), folder, ec).generic_string());
    return found;
}

class HostKillSweep : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kPackaged; ++i) {
            const std::string path = "lua/res/p" + std::to_string(i) + ".lua";
            // Sizes differ between the two versions: progress is read from sizes alone.
            m_packaged[path] = "-- v1\n" + Bytes(400 + i, i);
            m_served[path] = "-- v2\n" + Bytes(900 + i, 1000 + i);
        }
        for (int i = 0; i < kNew; ++i)
            m_served["lua/res/n" + std::to_string(i) + ".lua"] = "-- new\n" + Bytes(600 + 3 * i, 2000 + i);
        for (int i = 0; i < kBlobs; ++i)
            m_served["lua/res/blob" + std::to_string(i) + ".lua"] = "-- blob\n" + Bytes(160 * 1024, 3000 + i);
        m_packaged["lua/Main.lua"] = "function Main() end\n";
        m_served["lua/Main.lua"] = "function Main() end\n-- v2\n";
        m_served["lua/Logic/GameManager.lua"] =
            "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('SWEEP INIT OK') end\n";
        m_served["lua/config/resourceConfig.lua"] = "resourceConfig = {}\n";

        const fs::path tree = m_scratch / "tree";
        for (const auto& [path, content] : m_served)
            WriteFile(tree / "hall/linux" / path, content);
        m_list = ListOf(m_served);
        WriteFile(tree / "hall/linux/files.txt", m_list);
        WriteFile(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
        WriteFile(tree / "CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
        const fs::path app = m_scratch / "app";
        WriteFile(app / "scenes/Start.json", hostscenes::kStartOnly);
        for (const auto& [path, content] : m_packaged)
            WriteFile(app / "StreamingAssets" / path, content);
        WriteFile(app / "StreamingAssets/files.txt", ListOf(m_packaged));
        m_server = std::make_unique<hall::TestHttpServer>(tree);
        WriteFile(tree / "CommonQuorvex/Urlconfig_inserver.txt",
                  "127.0.0.1:" + std::to_string(m_server->Port()) + "\n");
    }

    std::vector<std::string> Args(const fs::path& data, int parallel) const {
        return {"--content",   (m_scratch / "app").string(),
                "--data-root", data.string(),
                "--server",    m_server->BaseUrl(),
                "--fps",       "300",
                "--run-for",   "120",
                "--progress",  "never",
                "--parallel",  std::to_string(parallel)};
    }

    /// Files extracted (any version of a packaged path present) plus files in their final version.
    int Progress(const fs::path& folder) const {
        int progress = 0;
        std::error_code ec;
        for (const auto& [path, content] : m_served) {
            const std::uintmax_t size = fs::file_size(folder / path, ec);
            if (ec)
                continue;
            progress += m_packaged.count(path) > 0;
            progress += size == content.size();
        }
        return progress;
    }
    int TotalProgress() const { return static_cast<int>(m_packaged.size() + m_served.size()); }

    testsupport::ScratchFolder m_scratch{"hall-killsweep-"};
    Tree m_packaged;
    Tree m_served;
    std::string m_list;
    std::unique_ptr<hall::TestHttpServer> m_server;
};

TEST_F(HostKillSweep, EveryKilledFirstStartIsMendedByACleanStart) {
    const int total = TotalProgress();
    int duringExtraction = 0;
    int duringDownload = 0;
    for (int moment = 0; moment < kMoments; ++moment) {
        SCOPED_TRACE("moment " + std::to_string(moment));
        const fs::path data = m_scratch / ("data" + std::to_string(moment));
        const fs::path folder = data / "quorvexslots";
        const int parallel = moment % 3 ? 4 : 1;
        // The first moment lands in the first files, the last in the last ones.
        const int target = 1 + moment * (total - 2) / (kMoments - 1);
        m_server->Faults().Clear();
        m_server->Faults().Add(hall::ParseFaultRule("*/blob* throttle rate=1048576"));
        int seen = 0;
        {
            Child first(Args(data, parallel), m_scratch / ("first" + std::to_string(moment) + ".log"));
            first.WaitFor(
                [&] { return (seen = Progress(folder)) >= target || first.OutputHas("SWEEP INIT OK"); });
            first.Signal(SIGKILL);
            first.Wait();
        }
        const bool extracted = fs::exists(folder / "files.txt");
        std::fprintf(stderr, "moment %d: killed at progress %d of %d (%s)\n", moment, seen, total,
                     extracted ? "download" : "extraction");
        duringExtraction += !extracted && seen > 0;
        duringDownload += extracted && seen < total;

        m_server->Faults().Clear();
        Child second(Args(data, parallel), m_scratch / ("second" + std::to_string(moment) + ".log"));
        ASSERT_TRUE(second.WaitFor([&] { return second.OutputHas("SWEEP INIT OK"); })) << second.Output();
        second.Signal(SIGTERM);
        const int status = second.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << second.Output();

        EXPECT_EQ(ReadFile(folder / "files.txt"), m_list);
        std::set<std::string> expected{"files.txt"};
        for (const auto& [path, content] : m_served) {
            expected.insert(path);
            EXPECT_EQ(engine::Md5FileHex(folder / path), engine::Md5Hex(content)) << path;
        }
        const std::set<std::string> found = FilesBelow(folder);
        for (const std::string& path : found)
            // The digest index is the host's own cache of the listed files' digests.
            EXPECT_TRUE(expected.count(path) || path == "files.digests")
                << "stray file " << path << " (killed at progress " << seen << ")";
        for (const std::string& path : expected)
            EXPECT_TRUE(found.count(path)) << "missing " << path;
        // Beside the folder, only the host's log (no unfinished download kept outside it).
        for (const std::string& path : FilesBelow(data))
            EXPECT_TRUE(path.rfind("quorvexslots/", 0) == 0 || path == "outLog.txt") << "stray file " << path;
        if (HasFailure())
            break;
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    // The moments did fall in both phases.
    EXPECT_GE(duringExtraction, 3);
    EXPECT_GE(duringDownload, 10);
}

} // namespace
