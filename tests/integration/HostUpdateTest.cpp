// hallhost runs end to end against an in-process server: a run killed (SIGKILL) in the middle of a
// download followed by a clean one, and a headless run that presses the failure box's retry button.

#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"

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

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A child hallhost with its output in a file.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& output, bool ci = true) : m_output(output) {
        // Everything the child needs is built before fork: other threads of this process may hold the
        // allocator's lock at that moment.
        args.insert(args.begin(), HALLHOST_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("CI=", 0) != 0)
                env.emplace_back(*e);
        if (ci)
            env.emplace_back("CI=1");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fd);
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    /// Polls until `done` holds or the child ends; the limit is a safety net.
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            int status = 0;
            if (!m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_status = status;
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool OutputHas(const std::string& text) const { return Read(m_output).find(text) != std::string::npos; }
    void Signal(int signal) { ::kill(m_pid, signal); }
    int Wait() {
        if (!m_reaped) {
            ::waitpid(m_pid, &m_status, 0);
            m_reaped = true;
        }
        return m_status;
    }
    std::string Output() const { return Read(m_output); }

private:
    pid_t m_pid = -1;
    fs::path m_output;
    bool m_reaped = false;
    int m_status = 0;
};

class HostUpdate : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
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

bool AnyPartial(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.path().string().find(".partial") != std::string::npos)
            return true;
    return false;
}

TEST_F(HostUpdate, KilledMidDownloadThenACleanSecondRunInstallsEveryFile) {
    // The served tree: a changed script and a large bundle the configuration names.
    std::string big(3 * 1024 * 1024, '\0');
    std::mt19937 bytes(7);
    for (char& c : big)
        c = static_cast<char>(bytes());
    const std::string bigMd5 = engine::Md5Hex(big);
    const std::string config = "resourceConfig = {}\n"
                               "function resourceConfig.datingListToUpdate() return 'big.assetbundle|" +
                               bigMd5 +
                               "' end\nfunction resourceConfig.AllManifest() return 'big.assetbundle' end\n";
    const std::string gameManager =
        "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('INTEGRATION INIT OK') end\n";
    std::vector<std::pair<std::string, std::string>> served{{"big.assetbundle", big},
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
    Write(
        app / "scenes/Start.json",
        R"({"name": "Start", "objects": [{"name": "GlobalGenerator", "components": [{"type": "GlobalGenerator"}]}]})");
    Write(app / "StreamingAssets/lua/Main.lua", "function Main() end\n");
    Write(app / "StreamingAssets/files.txt",
          "lua/Main.lua|" + engine::Md5Hex("function Main() end\n") + "\n");

    hall::TestHttpServer server(tree, {"big.assetbundle throttle rate=262144"});
    Write(tree / "CommonQuorvex/Urlconfig_inserver.txt", "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    fs::path data = m_root / "data";
    std::vector<std::string> args{"--content",      app.string(), "--data-root", data.string(), "--server",
                                  server.BaseUrl(), "--fps",      "60",          "--run-for",   "120",
                                  "--progress",     "never"};
    {
        Child first(args, m_root / "first.log");
        ASSERT_TRUE(first.WaitFor([&] { return AnyPartial(data); })) << first.Output();
        first.Signal(SIGKILL);
        first.Wait();
    }
    ASSERT_TRUE(AnyPartial(data)) << "the kill left the unfinished download behind";

    server.Faults().Clear();
    Child second(args, m_root / "second.log");
    ASSERT_TRUE(second.WaitFor([&] { return second.OutputHas("INTEGRATION INIT OK"); })) << second.Output();
    second.Signal(SIGTERM);
    int status = second.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << second.Output();

    fs::path dataDir = data / "quorvexslots";
    EXPECT_EQ(Read(dataDir / "files.txt"), list);
    for (const auto& [path, content] : served)
        EXPECT_EQ(engine::Md5FileHex(dataDir / path), engine::Md5Hex(content)) << path;
    EXPECT_FALSE(AnyPartial(data));
}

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
    // The panel with its failure box, as the first scene carries it.
    Write(app / "scenes/Start.json", R"({"name": "Start", "objects": [
      {"name": "GlobalGenerator", "components": [{"type": "GlobalGenerator"}]},
      {"name": "loginPanel", "children": [
        {"name": "Camera", "children": [{"name": "UpdateMessageBox", "active": false, "children": [
          {"name": "Text", "components": [{"type": "Text"}]},
          {"name": "Button", "components": [{"type": "Button"}]}]}]},
        {"name": "Parent", "children": [
          {"name": "Slider", "components": [{"type": "Slider"}]},
          {"name": "Text", "components": [{"type": "Text"}]},
          {"name": "progressText", "components": [{"type": "Text"}]}]}]}]})");
    Write(app / "StreamingAssets/lua/Main.lua", main);
    Write(app / "StreamingAssets/files.txt", "lua/Main.lua|" + engine::Md5Hex(main) + "\n");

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
    std::string output = host.Output();
    EXPECT_NE(output.find("hallhost: update failed: Can not Client Sever"), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: retrying on the next resource server"), std::string::npos) << output;
    EXPECT_NE(output.find("% Updating..."), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: update done; scripts started"), std::string::npos) << output;
}

} // namespace
