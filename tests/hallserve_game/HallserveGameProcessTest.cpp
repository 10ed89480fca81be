// hallserve --game as a program: the address line, echo and probes on that port, bad options
// refused, and a clean stop on SIGTERM together with the HTTP side.

#include "RawGameClient.h"
#include "gamenet/GlobalDef.h"
#include "hallserve/GameServerFaults.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/wait.h>

namespace hall::gametest {
namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;
};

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
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    return {pid, out[0]};
}

std::string ReadUntil(int fd, const std::regex& pattern) {
    std::string text;
    for (int i = 0; i < 300 && !std::regex_search(text, pattern); ++i) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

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

class HallserveGameProcess : public ::testing::Test {
protected:
    HallserveGameProcess() {
        std::random_device random;
        root = std::filesystem::temp_directory_path() /
               ("hall-serve-game-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root);
    }
    ~HallserveGameProcess() override {
        if (child.pid > 0) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
        if (child.out >= 0) {
            ::close(child.out);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    Child child;
};

TEST_F(HallserveGameProcess, ServesTheGamePortUntilSigterm) {
    child =
        Spawn({HALLSERVE_BINARY, "--root", root.string(), "--game", "127.0.0.1:0", "--keepalive", "0.02"});
    ASSERT_GT(child.pid, 0);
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
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--game", "127.0.0.1"},
                                               {"--game", "127.0.0.1:0", "--game-fault", "explode"},
                                               {"--game", "127.0.0.1:0", "--keepalive", "-1"}}) {
        std::vector<std::string> args = {HALLSERVE_BINARY, "--root", root.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Child bad = Spawn(args);
        EXPECT_NE(WaitExit(bad.pid), 0) << extra.back();
        ::close(bad.out);
    }
}

} // namespace
} // namespace hall::gametest
