// hallserve --game as a program: the address line, echo and probes on that port, bad options
// refused, and a clean stop on SIGTERM together with the HTTP side.

#include "RawGameClient.h"
#include "gamenet/Encrypt.h"
#include "gamenet/GlobalDef.h"
#include "hallserve/Accounts.h"
#include "hallserve/GameServerFaults.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/CommonFunctions.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/wait.h>

namespace hall::gametest {
namespace {

// Nothing here cleans up by itself: whoever holds a Child must reap pid and close out. The -1
// defaults mean there is nothing to release, and the fixture's destructor tests for them.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Runs args[0] in a forked process with its standard output sent into a pipe. execv does not
// search PATH, so args[0] must be a usable path, and it also becomes the program's own argv[0]. If
// the exec fails, the child leaves with 127 through _exit, so the copied test process never runs
// on. A failed pipe gives the default Child, whose pid of -1 ASSERT_GT can catch.
Child Spawn(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed by now, so reading out[0] reports end of file once the
    // child's side has gone.
    return {pid, out[0]};
}

// Collects output until the pattern matches, for at most 300 rounds of up to 100 ms each, about 30
// seconds for a silent child. It returns what it has read whether or not the pattern was found, so
// callers must search the result again. The search covers the whole text each round, so a line
// that arrives in two reads still matches.
std::string ReadUntil(int fd, const std::regex& pattern) {
    std::string text;
    for (int i = 0; i < 300 && !std::regex_search(text, pattern); ++i) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // End of file or a read error means no more text will come, so waiting out the remaining
        // rounds would be pointless.
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Polls every 10 ms for up to 1500 rounds, about 15 seconds, then kills the process and returns
// -1. Death by a signal becomes 128 plus its number: an unhandled SIGTERM (15) gives 143, so a
// result of 0 proves that the program ended by its own normal exit. The pid is reaped on return
// and must not be used again.
int WaitExit(pid_t pid) {
    for (int i = 0; i < 1500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Gives each test its own folder and makes sure that a server left running by a failed assertion
// does not outlive the test.
class HallserveGameProcess : public ::testing::Test {
protected:
    HallserveGameProcess() {
        std::random_device random;
        // The process id together with a random number keeps test runs that share the temporary
        // folder apart.
        root = std::filesystem::temp_directory_path() /
               ("hall-serve-game-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root);
    }
    ~HallserveGameProcess() override {
        // Reached with a live pid only when a test stopped before its own WaitExit. The tests
        // reset pid to -1 after reaping, because the system may give that number to another
        // process, which this SIGKILL would then hit.
        if (child.pid > 0) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
        if (child.out >= 0) {
            ::close(child.out);
        }
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    Child child;
};

TEST_F(HallserveGameProcess, ServesTheGamePortUntilSigterm) {
    // Port 0 lets the system pick a free port, so the real one has to be read from the printed
    // line.
    child =
        Spawn({HALLSERVE_BINARY, "--root", root.string(), "--game", "127.0.0.1:0", "--keepalive", "0.02"});
    ASSERT_GT(child.pid, 0);
    // The newline belongs to the pattern: if a read ended after ":40" and "123" came later, a
    // pattern without it would accept port 40.
    const std::regex line(R"(game server listening on 127\.0\.0\.1:(\d+)\n)");
    const std::string out = ReadUntil(child.out, line);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, line)) << out;
    const int port = std::stoi(match[1]);

    RawGameClient client(port);
    ASSERT_TRUE(client.Connected());
    const std::vector<std::uint8_t> body = {9, 8, 7};
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 11, body));
    bool echoed = false;
    bool probed = false;
    // The echo and the probe may come in either order, and further probes may come before the
    // echo, so the loop sorts packets by command and passes over others. A packet that does not
    // arrive within Next's time-out fails the test.
    while (!(echoed && probed)) {
        auto packet = client.Next();
        ASSERT_TRUE(packet) << "echoed " << echoed << ", probed " << probed;
        if (packet->MainCmd() == gamefamily::kEcho) {
            EXPECT_EQ(packet->SubCmd(), 11);
            EXPECT_EQ(packet->body, body);
            echoed = true;
        } else if (packet->MainCmd() == GlobalDef::MDM_KN_COMMAND &&
                   packet->SubCmd() == GlobalDef::SUB_KN_DETECT_SOCKET) {
            probed = true;
            ASSERT_TRUE(client.Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET));
        }
    }
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(child.pid), 0);
    child.pid = -1;
}

TEST_F(HallserveGameProcess, StartFaultFromTheCommandLine) {
    child = Spawn(
        {HALLSERVE_BINARY, "--root", root.string(), "--game", "127.0.0.1:0", "--game-fault", "shutdown"});
    const std::regex line(R"(game server listening on 127\.0\.0\.1:(\d+)\n)");
    const std::string out = ReadUntil(child.out, line);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, line)) << out;
    RawGameClient client(std::stoi(match[1]));
    // The fault replaces the normal answer: the first packet back must be the shut-down command,
    // not the echo.
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 1));
    auto order = client.Next();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->MainCmd(), GlobalDef::MDM_KN_COMMAND);
    EXPECT_EQ(order->SubCmd(), GlobalDef::SUB_KN_SHUT_DOWN_SOCKET);
    ::kill(child.pid, SIGINT);
    EXPECT_EQ(WaitExit(child.pid), 0);
    child.pid = -1;
}

TEST_F(HallserveGameProcess, RefusesBadGameOptions) {
    // Covers malformed values (an address without a port, an unknown fault, a negative interval, a
    // host name to advertise, a seed that is no number) and options given without the --game they
    // depend on.
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--game", "127.0.0.1"},
                                               {"--game", "127.0.0.1:0", "--game-fault", "explode"},
                                               {"--game", "127.0.0.1:0", "--keepalive", "-1"},
                                               {"--advertise", "127.0.0.1:5000"},
                                               {"--seed", "5"},
                                               {"--game", "127.0.0.1:0", "--advertise", "127.0.0.1"},
                                               {"--game", "127.0.0.1:0", "--advertise", "proxy.example:80"},
                                               {"--game", "127.0.0.1:0", "--seed", "many"}}) {
        std::vector<std::string> args = {HALLSERVE_BINARY, "--root", root.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Child bad = Spawn(args);
        EXPECT_NE(WaitExit(bad.pid), 0) << extra.back();
        ::close(bad.out);
    }
}

TEST_F(HallserveGameProcess, LogsInWithTheAccountsFileAndRefusesAWrongPassword) {
    const std::filesystem::path accounts = root / "accounts.txt";
    {
        // The inner scope closes the stream, so the whole line is on disk before the server
        // starts.
        std::ofstream out(accounts);
        out << "# demo\n" << Accounts::MakeLine(42, "ann", "Ann", "right-one") << "\n";
    }
    child = Spawn({HALLSERVE_BINARY, "--game", "127.0.0.1:0", "--accounts", accounts.string()});
    const std::regex line(R"(game server listening on 127\.0\.0\.1:(\d+)\n)");
    const std::string out = ReadUntil(child.out, line);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, line)) << out;
    const int port = std::stoi(match[1]);
    // The wrong password goes first and each attempt opens a new connection, so the second round
    // also shows that a refusal does not stop the server from accepting the next login.
    for (const auto& [password, expected] : {std::pair{"wrong-one", CMD_Plaza::SUB_3D_SC_LOGIN_FAILE},
                                             std::pair{"right-one", CMD_Plaza::SUB_3D_SC_SYSTEM_INFO}}) {
        SCOPED_TRACE(password);
        RawGameClient client(port);
        CMD_Plaza::CMD_3D_CS_Login login;
        login.szAccount = CommonFunctions::StringToBytes("ann", 64);
        // The packet carries the MD5Encrypt result, while MakeLine above was given the plain
        // password.
        login.szPassword = CommonFunctions::StringToBytes(Encrypt::MD5Encrypt(password), 66);
        ASSERT_TRUE(client.Send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_CS_LOGIN,
                                CommonFunctions::ObjectToBytes(login)));
        auto answer = client.Next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->MainCmd(), CMD_Plaza::MDM_3D_LOGIN);
        EXPECT_EQ(answer->SubCmd(), expected);
    }
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0);
    child.pid = -1;
}

TEST_F(HallserveGameProcess, RefusesAMalformedAccountsFileAndAccountsWithoutGame) {
    const std::filesystem::path accounts = root / "accounts.txt";
    {
        std::ofstream out(accounts);
        // The last field holds plain text where MakeLine would have put its own output.
        out << "42|ann|Ann|salt|plain-password\n";
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {HALLSERVE_BINARY, "--game", "127.0.0.1:0", "--accounts", accounts.string()},
             {HALLSERVE_BINARY, "--root", root.string(), "--accounts", accounts.string()}}) {
        Child bad = Spawn(args);
        EXPECT_NE(WaitExit(bad.pid), 0) << args.back();
        ::close(bad.out);
    }
}

} // namespace
} // namespace hall::gametest
