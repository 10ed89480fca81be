// The command-line convention of the three programs, from real runs: --version and --help answer 0,
// a usage error answers 2 with a message that starts with the program's name; hallserve refuses a
// busy port and answers --self with its own addresses.

#include "support/ChildProcess.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Child;

// One run of a program and what it must answer. The name becomes the last part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct CliCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* pattern; // a regular expression the output must match somewhere
};

// The scratch folder is a member of the fixture, so each case writes its out.log into a folder of
// its own.
class CommandLine : public testing::TestWithParam<CliCase> {
protected:
    testsupport::ScratchFolder m_root{"hall-cli-"};
};

TEST_P(CommandLine, AnswersByTheConvention) {
    const CliCase& c = GetParam();
    Child run(c.args, m_root / "out.log", true, c.program);
    EXPECT_EQ(run.ExitCode(), c.exitCode) << run.Output();
    // A search, not a full match, so a pattern without an anchor may match in the middle of the
    // output. The dot does not match a line break, so "--progress.*=auto" needs the option and its
    // default on the same line.
    EXPECT_TRUE(std::regex_search(run.Output(), std::regex(c.pattern))) << c.pattern << "\n" << run.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLine,
    testing::Values(
        CliCase{"HallhostVersion", HALLHOST_PATH, {"--version"}, 0, "^hallhost [0-9]+\\.[0-9]+"},
        CliCase{"HallpackVersion", HALLPACK_PATH, {"--version"}, 0, "^hallpack [0-9]+\\.[0-9]+"},
        CliCase{"HallserveVersion", HALLSERVE_PATH, {"--version"}, 0, "^hallserve [0-9]+\\.[0-9]+"},
        CliCase{"HallhostHelpShowsDefaults", HALLHOST_PATH, {"--help"}, 0, "--progress.*=auto"},
        CliCase{"HallpackHelpCommand", HALLPACK_PATH, {"help"}, 0, "Subcommands:"},
        CliCase{"HallserveHelpShowsDefaults", HALLSERVE_PATH, {"--help"}, 0, "--http.*=127\\.0\\.0\\.1:0"},
        CliCase{"HallhostBadFlag", HALLHOST_PATH, {"--bogus"}, 2, "^hallhost: "},
        CliCase{"HallpackBadFlag", HALLPACK_PATH, {"build", "--bogus"}, 2, "^hallpack: "},
        CliCase{"HallpackUnknownCommand", HALLPACK_PATH, {"frob"}, 2, "^hallpack: unknown command 'frob'"},
        CliCase{"HallpackNoCommand", HALLPACK_PATH, {}, 2, "^hallpack: "},
        CliCase{"HallserveBadFlag", HALLSERVE_PATH, {"--bogus"}, 2, "^hallserve: "},
        CliCase{"HallserveBadAddress", HALLSERVE_PATH, {"--game", "nowhere"}, 2, "^hallserve: "}),
    [](const auto& info) { return std::string(info.param.name); });

/// The URL hallserve prints once it listens.
std::string WaitForUrl(Child& server) {
    // Stays empty if the line never appears, which is why callers assert on it before cutting the
    // URL apart.
    std::string url;
    server.WaitFor([&] {
        const std::string out = server.Output();
        const auto at = out.find("listening on http://");
        if (at == std::string::npos)
            return false;
        // Without its newline the line may be only half written and the port cut short, so the
        // wait goes on.
        const auto end = out.find('\n', at);
        if (end == std::string::npos)
            return false;
        url = out.substr(at + 13, end - at - 13);
        return true;
    });
    return url;
}

TEST(Hallserve, ASecondServerOnABusyPortFails) {
    testsupport::ScratchFolder root{"hall-cli-"};
    fs::create_directories(root / "tree");
    Child first({"--root", (root / "tree").string(), "--http", "127.0.0.1:0"}, root / "first.log", true,
                HALLSERVE_PATH);
    const std::string url = WaitForUrl(first);
    ASSERT_FALSE(url.empty()) << first.Output();
    const std::string port = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
    Child second({"--root", (root / "tree").string(), "--http", "127.0.0.1:" + port}, root / "second.log",
                 true, HALLSERVE_PATH);
    // The arguments are valid and only the bind fails, so the code is 1 and not the 2 of a usage
    // error. The first server still holds the port here and must afterwards stop normally.
    EXPECT_EQ(second.ExitCode(), 1) << second.Output();
    EXPECT_NE(second.Output().find("cannot bind 127.0.0.1:" + port), std::string::npos) << second.Output();
    first.Signal(SIGTERM);
    EXPECT_EQ(first.ExitCode(), 0) << first.Output();
}

// A packed tree serves as it is: --self names this process's servers whatever the tree's texts say.
TEST(Hallserve, SelfAnswersTheAddressTextsWithItsOwnServers) {
    testsupport::ScratchFolder root{"hall-cli-"};
    // The two address texts name a host that is not this server, so an answer taken from the tree
    // would differ from the expected one. The third text holds no address and must come through
    // unchanged.
    testsupport::WriteFile(root / "tree/CommonQuorvex/Urlconfig_inserver.txt", "10.1.2.3:8080\n");
    testsupport::WriteFile(root / "tree/CommonQuorvex/portconfig_inserver.txt", "10.1.2.3:6602\n");
    testsupport::WriteFile(root / "tree/CommonQuorvex/productconfig_inserver.txt", "hall|hall|1\n");
    Child server(
        {"--root", (root / "tree").string(), "--http", "127.0.0.1:0", "--game", "127.0.0.1:0", "--self"},
        root / "serve.log", true, HALLSERVE_PATH);
    const std::string url = WaitForUrl(server);
    ASSERT_FALSE(url.empty()) << server.Output();
    // The game address has a line of its own, so having the URL does not mean that this line is
    // already there.
    ASSERT_TRUE(server.WaitFor([&] { return server.OutputHas("game server listening on"); }))
        << server.Output();
    const std::string out = server.Output();
    // 25 is the length of "game server listening on ", so the cut begins at the address itself.
    const auto at = out.find("game server listening on ") + 25;
    const std::string gameAddress = out.substr(at, out.find('\n', at) - at);
    const std::string httpAddress = url.substr(7, url.size() - 8); // without "http://" and the last "/"

    // The client is given scheme, host and port without the final slash; the request paths bring
    // their own.
    httplib::Client client(url.substr(0, url.size() - 1));
    auto urls = client.Get("/CommonQuorvex/Urlconfig_inserver.txt");
    auto ports = client.Get("/CommonQuorvex/portconfig_inserver.txt");
    auto product = client.Get("/CommonQuorvex/productconfig_inserver.txt");
    // A result is empty when the request got no response, so all three are checked before their
    // bodies are read.
    ASSERT_TRUE(urls && ports && product);
    EXPECT_EQ(urls->body, httpAddress + "\n");
    EXPECT_EQ(ports->body, gameAddress + "\n");
    EXPECT_EQ(product->body, "hall|hall|1\n"); // the other texts come from the tree
    server.Signal(SIGTERM);
    EXPECT_EQ(server.ExitCode(), 0);
}

} // namespace

namespace {

// What `hallpack new` writes runs as it is: packed, served with --self and run, it updates, starts
// the scripts and reacts to its own input file's clicks.
TEST(NewHall, PacksServesAndRunsAsWritten) {
    // Each step feeds the next: new writes the project, build turns it into a tree for the server
    // and an app folder for the host, and the host then runs against the server's URL. The exit
    // code of each tool is asserted first, so a failure is reported at the step that caused it.
    testsupport::ScratchFolder root{"hall-new-"};
    const fs::path hall = root / "myhall";
    Child create({"new", hall.string()}, root / "new.log", true, HALLPACK_PATH);
    ASSERT_EQ(create.ExitCode(), 0) << create.Output();
    Child build({"build", hall.string(), (root / "tree").string(), "--app", (root / "app").string()},
                root / "build.log", true, HALLPACK_PATH);
    ASSERT_EQ(build.ExitCode(), 0) << build.Output();
    // Checked apart from the exit code, since a build can succeed and still print warnings.
    EXPECT_FALSE(build.OutputHas("warning")) << build.Output();

    Child server({"--root", (root / "tree").string(), "--http", "127.0.0.1:0", "--self"}, root / "serve.log",
                 true, HALLSERVE_PATH);
    const std::string url = WaitForUrl(server);
    ASSERT_FALSE(url.empty()) << server.Output();
    // The input file is the one that new wrote into the project, so the clicks come from the
    // template and not from this test.
    Child host({"--content", (root / "app").string(), "--server", url, "--data-root",
                (root / "data").string(), "--input", (hall / "input/click.txt").string()},
               root / "host.log");
    // No signal is sent to the host: it has to finish by itself with 0, whereas the server below
    // runs until SIGTERM.
    EXPECT_EQ(host.ExitCode(), 0) << host.Output();
    const std::string out = host.Output();
    // The lines follow the scripts from start-up to the button. The last one appears only if a
    // click from the input file reached the button's handler.
    for (const char* line :
         {"hall: Main", "hall: GameManager.Awake", "hall: Network.Start", "hall: GameManager.OnInitOK",
          "hall: HelloButton bound", "hall: HelloButton clicked (1)"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

} // namespace
