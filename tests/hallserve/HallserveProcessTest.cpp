// The hallserve program itself: the address line on standard output, the request log on standard
// error, and a clean stop on SIGTERM and SIGINT.

#include "RawHttp.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/wait.h>
#include <vector>

namespace {

// A started program with the read ends of its two output pipes. The test that spawned it must
// close both and wait for the process; pid stays -1 if the start failed.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Runs args[0] with its standard output and error redirected into pipes. Callers check for a pid
// above 0, which covers a failed pipe and a failed fork alike.
Child Spawn(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv needs the closing null pointer and returns only on failure. The child then leaves
        // through _exit, which skips the exit handlers and buffers copied from the test process,
        // and WaitExit reports 127.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends by now, so a read can meet the end of the stream once
    // the child is gone.
    return {pid, out[0], err[0]};
}

// Reads from `fd` until `pattern` matches what arrived or the safety time-out passes.
std::string ReadUntil(int fd, const std::regex& pattern) {
    std::string text;
    // At most 200 rounds of 100 ms, about 20 seconds of silence. The search covers all the text so
    // far, because a line may arrive in pieces.
    for (int i = 0; i < 200 && !std::regex_search(text, pattern); ++i) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // End of stream or an error; no more text will come.
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // Returned even without a match, so callers must test the text themselves.
    return text;
}

// Polls for about 10 seconds (1000 times 10 ms). A normal exit gives its code, death by a signal
// gives 128 plus its number, such as 143 for SIGTERM.
int WaitExit(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The process hung and was killed; the blocking wait above still collects it.
    return -1;
}

class HallserveProcess : public ::testing::Test {
protected:
    HallserveProcess() {
        std::random_device random;
        // Process id and random number keep test runs at the same time apart.
        root = std::filesystem::temp_directory_path() /
               ("hall-serve-proc-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root / "linux");
        std::ofstream(root / "linux/files.txt") << "lua/a.lua|x\n";
    }
    ~HallserveProcess() override {
        std::error_code ec;
        // The form with an error code does not throw for file errors, which matters in a
        // destructor.
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

TEST_F(HallserveProcess, PrintsItsAddressLogsRequestsAndStopsOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Port 0 lets the system pick a free port, so the test must read the real one from the
        // address line.
        Child child = Spawn({HALLSERVE_BINARY, "--root", root.string(), "--http", "127.0.0.1:0", "--fault",
                             "linux/files.txt fail status=503 count=1"});
        ASSERT_GT(child.pid, 0);
        std::smatch match;
        std::string out = ReadUntil(child.out, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/\n)"));
        ASSERT_TRUE(std::regex_search(out, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/\n)")))
            << out;
        // The pattern ends with "/\n", so the port cannot have been cut short by a partial read.
        int port = std::stoi(match[1]);

        EXPECT_EQ(rawhttp::Get(port, "/linux/files.txt").status, 503);
        // The rule with count=1 was spent on the request before, so the file itself is served. The
        // query is ignored and stays out of the log.
        auto answer = rawhttp::Get(port, "/linux/files.txt?v=1");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "lua/a.lua|x\n");
        // Waits for the later line, by which time the 503 line is in the same text. The 12 is the
        // body size of "lua/a.lua|x\n".
        std::string err = ReadUntil(child.err, std::regex("GET /linux/files.txt 200 12"));
        EXPECT_NE(err.find("GET /linux/files.txt 503"), std::string::npos) << err;
        EXPECT_NE(err.find("GET /linux/files.txt 200 12"), std::string::npos) << err;

        ::kill(child.pid, signal);
        // Code 0 means the program handled the signal and returned; being killed by it would give
        // 143 or 130.
        EXPECT_EQ(WaitExit(child.pid), 0);
        ::close(child.out);
        ::close(child.err);
    }
}

TEST_F(HallserveProcess, BadFaultRuleStopsAtStartWithAMessage) {
    Child child = Spawn({HALLSERVE_BINARY, "--root", root.string(), "--fault", "* explode"});
    ASSERT_GT(child.pid, 0);
    std::string err = ReadUntil(child.err, std::regex("unknown fault kind"));
    EXPECT_NE(WaitExit(child.pid), 0);
    EXPECT_NE(err.find("unknown fault kind"), std::string::npos) << err;
    ::close(child.out);
    ::close(child.err);
}

} // namespace
