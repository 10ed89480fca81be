// The development server seen from the wire: files, every fault kind, the control route, and paths
// that try to leave the tree.

#include "RawHttp.h"
#include "hallserve/TestHttpServer.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Makes repeatable bytes: 0, 131, 6 and so on. The i / 251 term shifts the sequence, so byte 256
// is 1 where byte 0 is 0. A plain multiple would repeat every 256 bytes and hide blocks sent at
// the wrong offset.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a server inside the test process on a scratch tree. The test adds faults through
// server.Faults() and looks at the answers as a raw client sees them.
class HttpServerTest : public ::testing::Test {
protected:
    static std::filesystem::path MakeScratch() {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() /
                    ("hall-serve-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        Write(path / "tree/linux/big.bin", Pattern(100000));
        Write(path / "tree/linux/files.txt", "lua/a.lua|x\n");
        // Lies beside tree/, so outside the folder that is served. The link made below leads to it
        // from inside.
        Write(path / "secret.txt", "secret");
        std::filesystem::create_symlink(path / "secret.txt", path / "tree/linux/link.txt");
        return path;
    }
    ~HttpServerTest() override {
        // Stopped before the files go, so that no answer is still reading them.
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    // The mark is a body size; the answer notes the time at which that many bytes had arrived.
    rawhttp::Answer Get(const std::string& target, std::size_t mark = 0) {
        return rawhttp::Get(server.Port(), target, mark);
    }

    // Declared before the server, because members are built in this order and the server is given
    // a folder inside it.
    std::filesystem::path scratch = MakeScratch();
    std::string big = Pattern(100000);
    hall::TestHttpServer server{scratch / "tree"};
};

TEST_F(HttpServerTest, ServesFilesAndIgnoresTheQuery) {
    auto answer = Get("/linux/big.bin?v=0123abcd");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-length"], "100000");
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.body, big);
    EXPECT_EQ(Get("/linux/none.bin").status, 404);
    // A directory is answered like a missing file, with no listing.
    EXPECT_EQ(Get("/linux/").status, 404);

    auto log = server.Log();
    ASSERT_GE(log.size(), 1u);
    // The log holds the path without its query, then the status and the body size.
    EXPECT_EQ(log[0].ToText(), "GET /linux/big.bin 200 100000");
}

// Tries plain dots, dots in percent form, backslashes and a symbolic link. The exact refusal is
// left open, but no answer may hold the secret. As the file name has the same word in it, an error
// text that repeats the path would fail too.
TEST_F(HttpServerTest, PathsOutsideTheTreeAreRefused) {
    const char* targets[] = {"/../secret.txt",
                             "/linux/../../secret.txt",
                             "/%2e%2e/secret.txt",
                             "/linux/%2E%2E/%2e%2e/secret.txt",
                             "/linux\\..\\..\\secret.txt",
                             "/linux/link.txt"};
    for (const char* target : targets) {
        auto answer = Get(target);
        EXPECT_TRUE(answer.status == 403 || answer.status == 400 || answer.status == 404)
            << target << " answered " << answer.status;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << target;
    }
}

// The count belongs to the rule and not to a path: two different files use it up, and the third
// request is served.
TEST_F(HttpServerTest, FailAnswersTheStatusForTheNextRequests) {
    server.Faults().Add(hall::ParseFaultRule("linux/* fail status=503 count=2"));
    EXPECT_EQ(Get("/linux/files.txt").status, 503);
    EXPECT_EQ(Get("/linux/big.bin").status, 503);
    EXPECT_EQ(Get("/linux/files.txt").status, 200);
}

TEST_F(HttpServerTest, ResetAbortsTheConnection) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin reset count=1"));
    auto answer = Get("/linux/big.bin");
    EXPECT_TRUE(answer.connected);
    EXPECT_TRUE(answer.reset);
    // Status 0 means that the connection was made but no status line came before the reset.
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(Get("/linux/big.bin").body, big);
}

// Without a length the client finds the end of the body by the last chunk or by the closing of the
// connection. With count=1 each rule is gone before the next mode is tried.
TEST_F(HttpServerTest, NoLengthChunkedOrCloseDelimited) {
    for (const char* mode : {"chunked", "close"}) {
        server.Faults().Add(hall::ParseFaultRule(std::string("linux/big.bin nolength count=1 mode=") + mode));
        auto answer = Get("/linux/big.bin");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers.count("content-length"), 0u) << mode;
        EXPECT_EQ(answer.headers.count("transfer-encoding"), std::string(mode) == "chunked" ? 1u : 0u);
        EXPECT_TRUE(answer.complete);
        EXPECT_EQ(answer.body, big) << mode;
    }
}

// The headers promise 100000 bytes but the connection ends after 1234, so the client can notice
// the loss only by comparing the two.
TEST_F(HttpServerTest, CloseEarlySendsFewerBytesThanDeclared) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin close after=1234 count=1"));
    auto answer = Get("/linux/big.bin");
    EXPECT_EQ(answer.headers["content-length"], "100000");
    EXPECT_FALSE(answer.complete);
    EXPECT_EQ(answer.body, big.substr(0, 1234));
}

TEST_F(HttpServerTest, CorruptSendsOtherBytesOfTheSameLength) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin corrupt count=1"));
    auto answer = Get("/linux/big.bin");
    EXPECT_TRUE(answer.complete);
    // Fatal, so that the loop below cannot index past a short body.
    ASSERT_EQ(answer.body.size(), big.size());
    // Samples 101 positions, from 0 to 99700, and each must differ. Corruption therefore has to
    // reach the whole body and not just one spot.
    for (std::size_t i = 0; i < big.size(); i += 997)
        EXPECT_NE(answer.body[i], big[i]) << "byte " << i;
}

TEST_F(HttpServerTest, StallPausesAfterTheGivenBytes) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin stall after=5000 seconds=0.6 count=1"));
    // The mark 5001 is the first byte after the pause, so its arrival time includes the stall. The
    // bound of 550 ms leaves a little room below the 600 ms asked for.
    auto answer = Get("/linux/big.bin", 5001);
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.body, big);
    // Only a lower bound: the pause happens between byte 5000 and byte 5001.
    EXPECT_GE(answer.atMark - answer.start, 550ms);
}

TEST_F(HttpServerTest, ThrottleLimitsTheRate) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin throttle rate=200000 count=1"));
    auto answer = Get("/linux/big.bin");
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.body, big);
    // Half a second is the ideal, and 400 ms leaves room for timing. There is no upper bound,
    // since a busy machine may take longer.
    EXPECT_GE(answer.end - answer.start, 400ms) << "100000 bytes at 200000 bytes/s take half a second";
}

TEST_F(HttpServerTest, ControlRouteChangesRulesWhileRunning) {
    auto post = [&](const std::string& body) {
        return rawhttp::Get(server.Port(), "/_control/faults", 0, "POST", body);
    };
    // One request may mix both forms of a rule, text and JSON object. Neither has a count, so they
    // stay until they are deleted.
    auto added = post(
        R"(["linux/files.txt fail status=418", {"pattern": "linux/big.bin", "kind": "close", "after": 10}])");
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(nlohmann::json::parse(added.body)["rules"].size(), 2u);
    EXPECT_EQ(Get("/linux/files.txt").status, 418);
    EXPECT_EQ(Get("/linux/big.bin").body.size(), 10u);

    auto listed = Get("/_control/faults");
    ASSERT_EQ(listed.status, 200);
    auto rules = nlohmann::json::parse(listed.body)["rules"];
    ASSERT_EQ(rules.size(), 2u);
    // Rules are listed in the order they were added, and their text form comes back unchanged.
    EXPECT_EQ(rules[0]["text"], "linux/files.txt fail status=418");

    auto bad = post(R"({"pattern": "x", "kind": "explode"})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("unknown fault kind"), std::string::npos);
    // Two is the number from before the bad request.
    EXPECT_EQ(server.Faults().List().size(), 2u) << "a bad request adds nothing";

    // Deleting clears the whole set, and the same files are then served normally without a
    // restart.
    auto cleared = rawhttp::Get(server.Port(), "/_control/faults", 0, "DELETE");
    EXPECT_EQ(cleared.status, 200);
    EXPECT_TRUE(server.Faults().List().empty());
    EXPECT_EQ(Get("/linux/files.txt").status, 200);
    EXPECT_EQ(Get("/linux/big.bin").body, big);
}

// Stop must cut short an answer in the middle of its pause instead of waiting for it. The client
// runs on a second thread, because this thread has to call Stop during the stall.
TEST_F(HttpServerTest, StopEndsAStalledAnswer) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin stall after=100 seconds=60"));
    rawhttp::Answer answer;
    // Set by the client when its mark of 100 bytes is reached, and read from this thread, hence
    // atomic.
    std::atomic<bool> stalled{false};
    std::thread client(
        [&] { answer = rawhttp::Get(server.Port(), "/linux/big.bin", 100, "GET", {}, &stalled); });
    // Stop comes once the first 100 bytes are in, while the answer stalls.
    const bool reached = testsupport::WaitFor([&] { return stalled.load(); });
    server.Stop();
    // Joined before the fatal check below, as leaving the test with a running thread would end the
    // whole program. The answer may be read only from here on.
    client.join();
    ASSERT_TRUE(reached) << "the stalled answer never sent its first bytes";
    EXPECT_GE(answer.body.size(), 100u);
    EXPECT_FALSE(answer.complete);
    // Far below the 60 seconds of the stall, so the pause cannot have run its course.
    EXPECT_LT(answer.end - answer.start, 30s);
}

} // namespace

namespace {

/// Sends GET requests one after the other on one kept-alive connection; the seconds each answer took.
std::vector<double> KeptAliveAnswerTimes(int port, const std::string& target, int requests) {
    std::vector<double> times;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Ten seconds without data end a recv, so a silent server fails the test instead of hanging
    // it.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // An empty list, which the caller's check on the count turns into a failure.
        return times;
    }
    // HTTP/1.1 keeps the connection open unless told otherwise, so no header has to ask for it.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string pending;
    for (int i = 0; i < requests; ++i) {
        auto start = rawhttp::Clock::now();
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // npos means that the end of the headers has not been seen yet; later it is the full size
        // of the answer.
        std::size_t need = std::string::npos;
        char buffer[4096];
        for (;;) {
            std::size_t headerEnd = pending.find("\r\n\r\n");
            if (need == std::string::npos && headerEnd != std::string::npos) {
                std::string head = rawhttp::Lower(pending.substr(0, headerEnd));
                std::size_t at = head.find("content-length:");
                if (at == std::string::npos)
                    break;
                // The search text is 15 characters long, and stoul skips the blank after it. With
                // the headers ending at 80 and a length of 5, the answer needs 80 + 4 + 5 = 89
                // bytes, the 4 being the blank line.
                need = headerEnd + 4 + std::stoul(head.substr(at + 15));
            }
            if (need != std::string::npos && pending.size() >= need) {
                // Removes this answer only; bytes beyond it belong to the next one.
                pending.erase(0, need);
                break;
            }
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(fd);
                return times;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        // The headers gave no length, so the end of the answer cannot be found and the measuring
        // stops.
        if (need == std::string::npos)
            break;
        times.push_back(std::chrono::duration<double>(rawhttp::Clock::now() - start).count());
    }
    ::close(fd);
    return times;
}

// Answers after the first on a connection must not wait for the client's delayed acknowledgement
// (about 40 ms each when small writes are held back).
TEST_F(HttpServerTest, LaterAnswersOnAKeptConnectionDoNotWait) {
    Write(scratch / "tree/linux/small.txt", "small");
    std::vector<double> times = KeptAliveAnswerTimes(server.Port(), "/linux/small.txt", 8);
    ASSERT_EQ(times.size(), 8u) << "every request answered on the one connection";
    // The first time is left out, because the delay in question affects only the answers after it.
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    // Element 3 of the 7 sorted times. A median lets up to three slow answers pass on a busy
    // machine, while a steady wait of 40 ms still exceeds the 30 ms limit.
    EXPECT_LT(later[later.size() / 2], 0.030) << "median of the later answers in seconds";
}

} // namespace
