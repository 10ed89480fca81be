// The connections and their receive loops against the loopback game server.

#include "NetTestSupport.h"
#include "gamenet/Encrypt.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/ServerSocket.h"
#include "gamenet/SocketThread.h"
#include "gamenet/StrInfo.h"

#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace hall::nettest {
namespace {

class ConnectionTest : public LoopbackFixture {
protected:
    /// Connects connection `idx` by sending one echo message, and waits for its echo.
    void ConnectWithEcho(int idx) {
        // The index seeds the pattern, so connections with different indexes expect different
        // bodies.
        const std::vector<std::uint8_t> hello = Pattern(16, static_cast<std::uint8_t>(idx));
        ASSERT_TRUE(m_net->SendMessg(gamefamily::kEcho, 1, hello, idx));
        // The queue must be empty before the call: an older message would end this wait early and
        // then fail the checks below.
        ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() >= 1; }));
        std::vector<RequestData> echoed = TakeQueued();
        ASSERT_EQ(echoed.size(), 1u);
        EXPECT_EQ(BodyOf(echoed[0]), hello);
        EXPECT_EQ(echoed[0].idx, idx);
    }

    // Reads each thread's name from its comm file; a thread that ends meanwhile is skipped. The
    // entry \"..\" leads to the process's own comm, so that name can appear twice, which does not
    // disturb a search.
    std::vector<std::string> ThreadNames() {
        std::vector<std::string> names;
        DIR* tasks = ::opendir("/proc/self/task");
        while (dirent* entry = tasks ? ::readdir(tasks) : nullptr) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name)) {
                names.push_back(name);
            }
        }
        if (tasks) {
            ::closedir(tasks);
        }
        return names;
    }
};

// The loop's probe answers and the main thread's messages share one send cipher chain. If
// enciphering and writing were not kept in the same order across both threads, the server would
// see bad check codes or wrong bodies.
TEST_F(ConnectionTest, KeepAliveProbesAreAnsweredWhileTheMainThreadSends) {
    GameServer::Options options;
    options.keepAlive = std::chrono::microseconds(500);
    StartServer(options);
    constexpr int kMessages = 400;
    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < kMessages; ++i) {
        // Every size class: empty, odd word fills, and compressed bodies from 1024 bytes on.
        const std::size_t size = static_cast<std::size_t>((i * 37) % 1600);
        sent.push_back(Pattern(size, static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(m_net->SendMessg(gamefamily::kEcho, static_cast<std::uint16_t>(i), sent.back(), 1)) << i;
    }
    ASSERT_TRUE(m_server->WaitForMessages(kMessages, kPatience));
    std::vector<RequestData> echoed;
    ASSERT_TRUE(WaitUntil([&] {
        for (RequestData& item : TakeQueued()) {
            // Each poll empties the queue, so the echoes are gathered across polls.
            echoed.push_back(std::move(item));
        }
        return echoed.size() >= kMessages;
    }));

    const std::vector<GameMessage> received = m_server->Messages();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        EXPECT_TRUE(received[i].checkCodeValid) << i;
        EXPECT_EQ(received[i].subCmd, i);
        EXPECT_EQ(received[i].body, sent[i]) << "server read message " << i << " wrong";
        EXPECT_EQ(echoed[i].wSubCmdID, i);
        EXPECT_EQ(BodyOf(echoed[i]), sent[i]) << "client read echo " << i << " wrong";
        EXPECT_EQ(echoed[i].wSize, sent[i].size());
    }
    GameConnectionStats stats;
    ASSERT_TRUE(m_server->Stats(1, stats));
    // Without at least one probe, the run would say nothing about answers mixed with sends.
    EXPECT_GT(stats.probesSent, 0u);
    EXPECT_EQ(stats.badCheckCodes, 0u);
    // Every probe is answered, and every answer deciphered on the server as main 0, sub 1.
    EXPECT_TRUE(WaitUntil([&] {
        // Both counters are read afresh on each poll, since probes may still be going out and the
        // last answer may be on its way.
        m_server->Stats(1, stats);
        return stats.probeAnswers == stats.probesSent;
    })) << stats.probeAnswers
        << " of " << stats.probesSent << " probes answered";
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
    EXPECT_TRUE(m_net->SocketState(1));
}

// The code can become visible before the slot is emptied, so the slot is polled rather than read
// once.
TEST_F(ConnectionTest, ShutDownOrderStoresTheCodeAndEmptiesSlotOne) {
    StartServer();
    ConnectWithEcho(1);
    ASSERT_TRUE(m_server->Fault(1, GameFault::ShutDown));
    ASSERT_TRUE(WaitForCode("1_95005"));
    EXPECT_TRUE(WaitUntil([&] { return m_net->Slot(1) == nullptr; }));
    EXPECT_FALSE(m_net->SocketState(1));
    EXPECT_TRUE(m_net->WaitForLoops(kPatience));
    EXPECT_TRUE(TakeQueued().empty()) << "the shut-down order reached the queue";
    EXPECT_FALSE(m_net->HasCloseSubscribers());
}

TEST_F(ConnectionTest, BodyInThreeSegmentsIsAssembledWithOneLineForTheShortChunk) {
    StartServer();
    ConnectWithEcho(1);
    LogCapture log;
    const std::vector<std::uint8_t> body = Pattern(600, 3);
    // The pause lets the loop read each segment by itself; segments arriving together would change
    // how often the short-body line is logged.
    ASSERT_TRUE(
        m_server->With(1, [&](GameServerConnection& c) { return c.SendSplit(777, 5, body, 3, 100ms); }));
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    const std::vector<RequestData> got = TakeQueued();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wMainCmdID, 777);
    EXPECT_EQ(got[0].wSubCmdID, 5);
    EXPECT_EQ(BodyOf(got[0]), body);
    // The first segment fills the body array directly; the second leaves it short; the third ends it.
    EXPECT_EQ(log.Count(SocketThread::kShortBodyLine), 1u);
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
}

TEST_F(ConnectionTest, ManySmallSegmentsStillMakeWholePackets) {
    GameServer::Options options;
    // Set before the server starts, so it already applies to the first echo. A head has 8 bytes,
    // so even the head arrives in two pieces.
    options.fault = GameFault::Split; // every server packet in 4-byte writes
    StartServer(options);
    LogCapture log;
    const std::vector<std::uint8_t> big = Pattern(1500, 9); // compressed on the way
    ASSERT_TRUE(m_net->SendMessg(gamefamily::kEcho, 2, big, 1));
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    EXPECT_EQ(BodyOf(TakeQueued()[0]), big);
}

TEST_F(ConnectionTest, BadConnectStoresTheConnectCodeAndStartsNoThread) {
    // A loopback port that was free a moment ago refuses.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one; getsockname then tells
    // which. Closing the socket leaves nobody listening there.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int refusedPort = ntohs(address.sin_port);
    ::close(probe);

    m_net->SetCipherProfile(Profile());
    struct Case {
        std::string host;
        int port;
    };
    // Refused connects, ports outside 1 to 65535 and an empty host must all end in the same code,
    // which carries no connection index in front.
    for (const Case& c :
         {Case{"127.0.0.1", refusedPort}, Case{"localhost", refusedPort}, Case{"127.0.0.1", 0},
          Case{"127.0.0.1", 65536}, Case{"127.0.0.1", -1}, Case{"", 80}}) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        // Clears the code left by the previous case, so the one read below belongs to this case.
        m_net->OnException();
        auto socket = std::make_shared<ServerSocket>(m_net);
        EXPECT_FALSE(socket->SocketConnection(c.host, c.port, 1));
        EXPECT_EQ(m_net->ExceptionInfoCode(), "_95001");
        EXPECT_FALSE(socket->Connected());
        EXPECT_EQ(socket->Loop(), nullptr);
        EXPECT_EQ(m_net->RunningLoops(), 0);
        // Sending on it fails in turn, and says so.
        EXPECT_FALSE(socket->Send(gamefamily::kEcho, 1, {}));
        EXPECT_EQ(m_net->ExceptionInfoCode(), "_95002");
    }
    // A negative index is a caller's mistake and throws, unlike an unusable address, which returns
    // false and stores a code.
    EXPECT_THROW(std::make_shared<ServerSocket>(m_net)->SocketConnection("127.0.0.1", refusedPort, -1),
                 std::invalid_argument);
}

TEST_F(ConnectionTest, ClosingConnectionTwoWhileItWaitsStoresTheHeadCodeOnce) {
    StartServer();
    ConnectWithEcho(2);
    // Holding the pointer keeps the old connection alive after its slot is emptied. It can still
    // be queried, and its address cannot be reused, so the later comparison with the new
    // connection is meaningful.
    const std::shared_ptr<ServerSocket> connection = m_net->Slot(2);
    ASSERT_TRUE(connection);
    // The loop now waits in a head receive; the close comes from this (the main) thread.
    m_net->RaiseClose(2);
    // The slot is already empty when RaiseClose returns, while the code is waited for because the
    // loop's thread may store it later.
    EXPECT_EQ(m_net->Slot(2), nullptr);
    EXPECT_FALSE(connection->Connected());
    ASSERT_TRUE(WaitForCode("2_95003"));
    ASSERT_TRUE(m_net->WaitForLoops(kPatience));

    // With the code cleared, a second close on the empty slot shows that it stores nothing. The
    // table keeps its three entries, because closing empties a slot without removing it.
    m_net->OnException();
    m_net->RaiseClose(2);
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
    EXPECT_EQ(m_net->TableSize(), 3u);
    // The next message connects afresh, with a fresh cipher.
    ConnectWithEcho(2);
    EXPECT_NE(m_net->Slot(2), connection);
    // One packet, the echo just sent; a cipher carried over from the old connection would count 2.
    EXPECT_EQ(m_net->Slot(2)->GetEncrypt()->SendPacketCount(), 1u);
}

TEST_F(ConnectionTest, ProtocolErrorsCloseTheConnectionLikeAFailedBodyReceive) {
    StartServer();
    struct Case {
        const char* name;
        std::function<bool(GameServerConnection&)> act;
    };
    // Sent below with the last argument 1, so the client tries to inflate bytes that are no zlib
    // stream.
    const std::vector<std::uint8_t> notZlib = Pattern(40, 1);
    const std::vector<Case> cases = {
        {"garbage", [](GameServerConnection& c) { return c.Fault(GameFault::Garbage); }},
        {"oversize", [](GameServerConnection& c) { return c.Fault(GameFault::Oversize); }},
        {"reset mid-packet", [](GameServerConnection& c) { return c.Fault(GameFault::ResetMidPacket); }},
        {"body that does not inflate",
         [&](GameServerConnection& c) { return c.SendFrame(900, 1, notZlib, 1); }},
    };
    // Every case ends its connection and the next one opens another, so the server's number rises
    // while the client stays on slot 1.
    int serverConnection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases end in the same code, so a leftover one would satisfy the wait below before
        // the fault has taken effect.
        m_net->OnException();
        ConnectWithEcho(1);
        ++serverConnection;
        ASSERT_TRUE(m_server->With(serverConnection, c.act));
        ASSERT_TRUE(WaitForCode("1_95004"));
        EXPECT_TRUE(WaitUntil([&] { return m_net->Slot(1) == nullptr; }));
        // Once the loop has ended it can queue nothing more, which makes the empty queue below
        // conclusive.
        ASSERT_TRUE(m_net->WaitForLoops(kPatience));
        EXPECT_TRUE(TakeQueued().empty()) << "part of a bad packet was dispatched";
    }
}

TEST_F(ConnectionTest, ServerEndingTheStreamEndsTheLoopQuietly) {
    StartServer();
    ConnectWithEcho(1);
    ASSERT_TRUE(m_server->With(1, [](GameServerConnection& c) {
        c.CloseSending();
        return true;
    }));
    // The client does not close anything here: the loop must end by itself on the end of stream.
    ASSERT_TRUE(m_net->WaitForLoops(kPatience));
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
    // An end of stream from the server is no receive failure: the socket still counts as connected,
    // and the silence check is what reports the loss.
    EXPECT_TRUE(m_net->SocketState(1));
}

TEST_F(ConnectionTest, BodyTooLargeIsRefusedWithoutTouchingTheCipher) {
    StartServer();
    ConnectWithEcho(1);
    LogCapture log;
    const std::shared_ptr<ServerSocket> connection = m_net->Slot(1);
    const std::uint32_t sentBefore = connection->GetEncrypt()->SendPacketCount();
    // Random bytes do not shrink when compressed, so 20000 of them stay above the 8192-byte packet
    // limit. The fixed seed makes each run use the same body.
    std::vector<std::uint8_t> noise(20000);
    std::mt19937 rng(7);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(rng());
    }
    EXPECT_FALSE(m_net->SendMessg(gamefamily::kEcho, 3, noise, 1));
    EXPECT_EQ(m_net->ExceptionInfoCode(), "_95002");
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    // An unchanged count shows the refusal came before enciphering. Had the chain moved on without
    // the packet being sent, the server could no longer decipher what follows.
    EXPECT_EQ(connection->GetEncrypt()->SendPacketCount(), sentBefore);
    // The chain is intact: the next message still reads right on the server.
    ConnectWithEcho(1);
    EXPECT_EQ(m_net->Slot(1), connection);
}

TEST_F(ConnectionTest, SendMessgGrowsTheTableAndConnectsTheSlot) {
    StartServer();
    // The index is checked before the table grows, so the size stays 0.
    EXPECT_THROW(m_net->SendMessg(gamefamily::kEcho, 1, {}, -1), std::invalid_argument);
    EXPECT_EQ(m_net->TableSize(), 0u);
    ConnectWithEcho(2);
    // Index 2 needs entries 0 to 2; the two below it stay empty.
    EXPECT_EQ(m_net->TableSize(), 3u);
    EXPECT_EQ(m_net->Slot(0), nullptr);
    EXPECT_EQ(m_net->Slot(1), nullptr);
    EXPECT_TRUE(m_net->SocketState(2));
    EXPECT_EQ(m_server->ConnectionCount(), 1u);
    // Connected: the next message goes on the same connection.
    ConnectWithEcho(2);
    EXPECT_EQ(m_server->ConnectionCount(), 1u);

    const auto names = ThreadNames();
    // The loop's thread name ends in the connection index. Linux keeps at most 15 characters of a
    // thread name, and this one has 11.
    EXPECT_NE(std::find(names.begin(), names.end(), "servername2"), names.end());

    // No address for 4: the connect fails ("_95001"), then the send ("_95002").
    EXPECT_FALSE(m_net->SendMessg(gamefamily::kEcho, 1, {}, 4));
    // Only the later code remains, because the failed send overwrites the connect code. The table
    // has still grown to hold index 4.
    EXPECT_EQ(m_net->ExceptionInfoCode(), "_95002");
    EXPECT_EQ(m_net->TableSize(), 5u);
    EXPECT_FALSE(m_net->SocketState(4));
}

} // namespace
} // namespace hall::nettest
