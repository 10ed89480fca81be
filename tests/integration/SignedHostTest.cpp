// hallhost with [update] public_key against a served tree: a signed first run and update are taken,
// and a later run that is served an older, validly signed release (a rollback) refuses it, keeps the
// installed release and exits with the failure code. Without a key the log says so once.

#include "HostScenes.h"
#include "core/ReleaseSignature.h"
#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kGameManager =
    "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('INTEGRATION INIT OK') end\n";

std::string ListOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string list;
    for (const auto& [path, bytes] : files)
        list += path + "|" + engine::Md5Hex(bytes) + "\n";
    return list;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class SignedHost : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_root = fs::temp_directory_path() /
                 ("hall-signed-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_root);
        std::array<std::uint8_t, 32> seed{};
        seed.fill(9);
        m_key = hall::ReleaseKeyPairOf(seed);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    /// Writes `files` with their list, signed as `release`, under `folder`.
    void WriteRelease(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files,
                      std::uint64_t release) {
        for (const auto& [path, bytes] : files)
            WriteFile(folder / path, bytes);
        const std::string list = ListOf(files);
        WriteFile(folder / "files.txt", list);
        WriteFile(folder / "files.txt.sig", hall::SignVersionList(list, release, "hall", m_key));
    }
    /// Runs hallhost to its end; returns the exit status and the output.
    std::pair<int, std::string> RunHost(const hall::TestHttpServer& server, const std::string& settings,
                                        const std::string& name) {
        WriteFile(m_root / (name + ".toml"), settings);
        Child host({"--config", (m_root / (name + ".toml")).string(), "--content", (m_root / "app").string(),
                    "--data-root", (m_root / "data").string(), "--server", server.BaseUrl(), "--fps", "0",
                    "--exit-when-started", "--progress", "never"},
                   m_root / (name + ".log"));
        int status = host.Wait();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, host.Output()};
    }

    fs::path m_root;
    hall::ReleaseKeyPair m_key;
};

TEST_F(SignedHost, TakesSignedReleasesAndRefusesARollbackKeepingTheInstalledOne) {
    const std::vector<std::pair<std::string, std::string>> v1{{"lua/Logic/GameManager.lua", kGameManager},
                                                              {"lua/Main.lua", "function Main() end\n"}};
    const std::vector<std::pair<std::string, std::string>> v2{
        {"lua/Logic/GameManager.lua", kGameManager}, {"lua/Main.lua", "function Main() end\n-- v2\n"}};
    WriteFile(m_root / "app/scenes/Start.json", hostscenes::kPanelScene);
    WriteRelease(m_root / "app/StreamingAssets", v1, 1);
    const fs::path served = m_root / "tree/hall/linux";
    WriteRelease(served, v2, 2);
    WriteFile(m_root / "tree/CommonQuorvex/portconfig_inserver.txt", "6602\n");
    WriteFile(m_root / "tree/CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
    hall::TestHttpServer server(m_root / "tree");
    WriteFile(m_root / "tree/CommonQuorvex/Urlconfig_inserver.txt",
              "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    const std::string trusting = "[update]\npublic_key = \"" + m_key.publicKey.Text() + "\"\n";

    auto [firstCode, first] = RunHost(server, trusting, "first");
    ASSERT_EQ(firstCode, 0) << first;
    EXPECT_NE(first.find("hallhost: updates must be signed by " + m_key.publicKey.Text()), std::string::npos);
    EXPECT_NE(first.find("files.txt: signed release 2 accepted"), std::string::npos) << first;
    const fs::path data = m_root / "data/quorvexslots";
    EXPECT_EQ(ReadFile(data / "lua/Main.lua"), "function Main() end\n-- v2\n");

    // Release 1 again, validly signed: what a server replaying an old release would send.
    WriteRelease(served, v1, 1);
    auto [rollbackCode, rollback] = RunHost(server, trusting, "rollback");
    EXPECT_EQ(rollbackCode, 1) << rollback;
    EXPECT_NE(rollback.find("files.txt error---:release 1 is older than the installed release 2"),
              std::string::npos)
        << rollback;
    EXPECT_EQ(rollback.find("INTEGRATION INIT OK"), std::string::npos) << rollback;
    EXPECT_EQ(ReadFile(data / "lua/Main.lua"), "function Main() end\n-- v2\n");
    EXPECT_EQ(ReadFile(data / "files.txt"), ListOf(v2));

    // No key: the list is taken as it comes, and the log says once that it is not checked.
    auto [plainCode, plain] = RunHost(server, "[update]\nparallel = 1\n", "plain");
    EXPECT_EQ(plainCode, 0) << plain;
    EXPECT_EQ(Occurrences(plain, "updates are not signed"), 1) << plain;
    EXPECT_EQ(ReadFile(data / "lua/Main.lua"), "function Main() end\n");
}

} // namespace
