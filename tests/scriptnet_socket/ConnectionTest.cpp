// The script socket client against the loopback game server: the Connect event, echoes in order,
// sends that cannot go out, reconnecting an ID, the end of a connection and the server's faults.

#include "SocketFixture.h"
#include "gamenet/Encrypt.h"
#include "gamenet/ProtocolError.h"
#include "support/WaitFor.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall::sockettest {
namespace {

/// A loopback port that nothing listens on (bound, then released).
int UnusedPort() {
    // Only the kernel's choice of port matters here: the socket is bound, asked for its number and
    // closed without ever calling listen, so a later connect to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialisation leaves sin_port at 0, which makes bind pick a free port; getsockname
    // below reads back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::shared_ptr<ByteBuffer> Body(const std::vector<std::uint8_t>& bytes) {
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteBytes(bytes);
    return buffer;
}

// Every test starts with a running loopback server. Server connections are numbered from 1 in the
// order they are accepted, independently of the socket IDs, such as 3, that the client side uses.
class ConnectionTest : public SocketTest {
protected:
    void SetUp() override { StartServer(); }

    /// The server has accepted `count` connections (a client's connect completes before that).
    bool WaitForAccepted(std::size_t count) {
        // Tests that reach into the server by connection number call this first, because the
        // client's Connect event may arrive before the server has that connection.
        return testsupport::WaitFor([&] { return server->ConnectionCount() >= count; }, kPatience);
    }
};

// A Connect package carries only its socket ID; commands and size are 0 and the buffer is null, so
// a handler must not dereference it.
TEST_F(ConnectionTest, TheConnectEventCarriesAnEmptyPackage) {
    // An ID that was never connected already counts as disconnected.
    EXPECT_TRUE(net->IsDisconnect(3));
    net->SendConnect("127.0.0.1", server->Port(), 3);
    // No check between the two: on loopback the network thread may finish connecting at once.
    ASSERT_TRUE(FramesUntilEvents(1));
    const Delivered& connect = events[0];
    EXPECT_EQ(connect.code, Protocal::Connect);
    EXPECT_EQ(connect.package->wMainCmdID, 0);
    EXPECT_EQ(connect.package->wSubCmdID, 0);
    EXPECT_EQ(connect.package->wSize, 0u);
    EXPECT_EQ(BufferOf(*connect.package), nullptr);
    EXPECT_EQ(connect.package->socketID, 3);
    EXPECT_FALSE(net->IsDisconnect(3));
    EXPECT_TRUE(SocketClient::loggedIn);
}

// The sub command carries each message's index, so a lost, doubled or reordered echo shows up as a
// wrong number.
TEST_F(ConnectionTest, EchoesComeBackInTheOrderTheyWereSent) {
    ConnectAndWait(3);
    // Many small and a few large messages back to back: if the wire order left the cipher order,
    // the server could not decipher them.
    std::vector<std::vector<std::uint8_t>> bodies;
    // Bodies 49, 99, 149 and 199 have 3000 bytes; the others have i % 40, so 0 to 39, which
    // includes empty ones at 0, 40, 80, 120 and 160.
    for (int i = 0; i < 200; ++i)
        bodies.push_back(
            Pattern(i % 50 == 49 ? 3000 : static_cast<std::size_t>(i % 40), static_cast<std::uint8_t>(i)));
    // The package's size argument is 0 although most bodies are not empty: the echoes below return
    // the full sizes, so what goes out is taken from the buffer.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        net->SendMessage(Package(gamefamily::kEcho, static_cast<std::uint16_t>(i), Body(bodies[i]), 0, 3));
    // The extra event is the Connect left in events[0] by ConnectAndWait, so echo i is at events[1
    // + i].
    ASSERT_TRUE(FramesUntilEvents(1 + bodies.size()));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Delivered& echo = events[1 + i];
        ASSERT_EQ(echo.code, Protocal::Login) << i;
        EXPECT_EQ(echo.package->wMainCmdID, gamefamily::kEcho);
        EXPECT_EQ(echo.package->wSubCmdID, i);
        EXPECT_EQ(echo.package->wSize, bodies[i].size());
        // The buffer is dereferenced for empty bodies too: a received message has a buffer even
        // with no bytes in it, unlike the Connect event.
        EXPECT_EQ(BufferOf(*echo.package)->ReadBytes(static_cast<std::uint16_t>(bodies[i].size())), bodies[i]);
    }
    for (const GameMessage& message : server->Messages())
        EXPECT_TRUE(message.checkCodeValid);
}

TEST_F(ConnectionTest, APackageWithoutABufferSendsAnEmptyBody) {
    ConnectAndWait(3);
    net->SendMessage(Package(gamefamily::kEcho, 8, nullptr, 0, 3));
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(events[1].package->wSubCmdID, 8);
    EXPECT_EQ(events[1].package->wSize, 0u);
}

// An unknown ID is skipped silently, while a known but unconnected client logs an error, as the
// next test shows. Sending must not create a table entry for the ID either.
TEST_F(ConnectionTest, SendingForAnUnknownIdDoesNothing) {
    ConnectAndWait(3);
    net->SendMessage(Package(gamefamily::kEcho, 1, Body({1, 2}), 0, 4));
    Settle();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(CountLines(engine::LogType::Error, "client.connected"), 0u);
    EXPECT_TRUE(server->Messages().empty());
    EXPECT_EQ(net->Clients().Find(4), nullptr);
}

TEST_F(ConnectionTest, SendingOnAClientThatIsNotConnectedLeavesTheCipherUntouched) {
    // Asking for an ID that is not in the table creates its client, so 6 is known here but was
    // never connected.
    const std::shared_ptr<SocketClient> client = net->getSocketClient(6);
    net->SendMessage(Package(gamefamily::kEcho, 1, Body({1, 2}), 0, 6));
    EXPECT_EQ(CountLines(engine::LogType::Error, "client.connected----->>false"), 1u);
    // The first packet of a cipher carries the key. Had the refused send been counted, the first
    // real packet would go out without it and the server could not decipher the stream.
    EXPECT_EQ(client->m_Encrypt().SendPacketCount(), 0u);
}

TEST_F(ConnectionTest, ATooLargeBodyFailsAndSendsNothing) {
    ConnectAndWait(3);
    const std::shared_ptr<SocketClient> client = net->getSocketClient(3);
    // Noise does not compress, so 9000 bytes stay above the packet limit.
    std::vector<std::uint8_t> noise(9000);
    // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps by design, and
    // the top byte of the state is used as the output.
    std::uint32_t x = 12345;
    for (auto& b : noise)
        b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // The error reaches the caller of SendMessage directly instead of arriving as a loss event,
    // and the connection stays usable.
    EXPECT_THROW(net->SendMessage(Package(gamefamily::kEcho, 1, Body(noise), 0, 3)), PacketTooLargeError);
    EXPECT_EQ(client->m_Encrypt().SendPacketCount(), 0u);
    net->SendMessage(
        Package(gamefamily::kEcho, 2, Body({7}), 0, 3)); // the first packet still carries the key
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(events[1].package->wSubCmdID, 2);
}

TEST_F(ConnectionTest, ConnectingAnIdAgainClosesItsClientWithoutAnEventAndStartsAFreshCipher) {
    ConnectAndWait(3);
    net->SendMessage(Package(gamefamily::kEcho, 1, Body({1}), 0, 3));
    ASSERT_TRUE(FramesUntilEvents(2));
    // Holding the old client keeps it alive after its replacement, so its state can be checked and
    // its address cannot be reused by the second one.
    const std::shared_ptr<SocketClient> first = net->getSocketClient(3);

    ConnectAndWait(3);
    const std::shared_ptr<SocketClient> second = net->getSocketClient(3);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->Closed());
    // The three events are Connect, the first echo and the second Connect.
    ASSERT_EQ(events.size(), 3u) << "no loss event for the replaced client";
    EXPECT_EQ(second->m_Encrypt().SendPacketCount(), 0u);

    net->SendMessage(Package(gamefamily::kEcho, 2, Body({2}), 0, 3));
    ASSERT_TRUE(FramesUntilEvents(4));
    EXPECT_EQ(events[3].package->wSubCmdID, 2);
    ASSERT_TRUE(server->WaitForMessages(2, kPatience));
    EXPECT_EQ(server->Messages()[1].connection, 2) << "the second message went over a new connection";
}

// Disconnect is the caller's own act, so it is not reported: the client is closed, its table entry
// is removed and the shared loggedIn flag is cleared, all before the call returns.
TEST_F(ConnectionTest, DisconnectClosesAndRemovesWithoutAnEvent) {
    ConnectAndWait(3);
    const std::shared_ptr<SocketClient> client = net->getSocketClient(3);
    net->Disconnect(3);
    EXPECT_TRUE(client->Closed());
    EXPECT_TRUE(net->IsDisconnect(3));
    EXPECT_EQ(net->Clients().Find(3), nullptr);
    EXPECT_FALSE(SocketClient::loggedIn);
    net->Disconnect(3); // nothing left to do
    Settle();
    EXPECT_EQ(events.size(), 1u);
}

// An orderly end of the stream differs from a loss: only IsDisconnect tells of it, so code that
// waits for an event would never notice.
TEST_F(ConnectionTest, TheServerEndingTheStreamEndsTheReadLoopWithoutAnEvent) {
    ConnectAndWait(3);
    ASSERT_TRUE(WaitForAccepted(1));
    ASSERT_TRUE(server->With(1, [](GameServerConnection& c) {
        c.CloseSending();
        return true;
    }));
    // IsDisconnect turns true although the client is still in the table, so it reflects the state
    // of the connection and not just the presence of an entry.
    ASSERT_TRUE(FramesUntil([&] { return net->IsDisconnect(3); }));
    Settle();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NE(net->Clients().Find(3), nullptr) << "the client stays in the table";
    EXPECT_TRUE(SocketClient::loggedIn) << "an ended read loop reports nothing, so the flag stays";
}

TEST_F(ConnectionTest, AConnectThatFailsQueuesNothing) {
    // Losses are reported only while this flag is set. Setting it first shows that a refused
    // connect queues nothing even then, and that it leaves the flag alone.
    SocketClient::loggedIn = true;
    net->SendConnect("127.0.0.1", UnusedPort(), 3);
    ASSERT_TRUE(FramesUntil([&] { return CountLines(engine::LogType::Error, "connect failed") > 0; }));
    Settle();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(net->IsDisconnect(3));
    EXPECT_TRUE(SocketClient::loggedIn);
}

TEST_F(ConnectionTest, ErrorsBeforeTheConnectAreExceptionLossesWhileLoggedIn) {
    // The increment comes before use, so the rounds run with IDs 4 and 5.
    std::uint16_t id = 3;
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn);
        events.clear();
        ++id; // reconnecting an ID would clear the flag when its old client closes
        SocketClient::loggedIn = loggedIn;
        // 70000 is above 65535, the highest port number, so the call fails before any connection
        // is attempted.
        net->SendConnect("127.0.0.1", 70000, id);
        // A single frame is enough because the error is queued during SendConnect itself, not
        // later by the network thread.
        Frame();
        if (!loggedIn) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, Protocal::Exception);
        EXPECT_NE(LossText(*events[0].package).find("70000"), std::string::npos);
        EXPECT_EQ(net->Clients().Find(id), nullptr);
        EXPECT_EQ(CountLines(engine::LogType::Error, "Distype:>Exception socketID:>" + std::to_string(id)),
                  1u);
    }
}

TEST_F(ConnectionTest, APacketInManySmallSegmentsIsReassembled) {
    ConnectAndWait(3);
    ASSERT_TRUE(WaitForAccepted(1)); // the client may see the connection before the server's accept
    // The fault is set before the message is sent, so that it applies to the echo.
    ASSERT_TRUE(server->Fault(1, GameFault::Split));
    const auto body = Pattern(200, 5);
    net->SendMessage(Package(gamefamily::kEcho, 4, Body(body), 0, 3));
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(BufferOf(*events[1].package)->ReadBytes(200), body);
}

// The reassembly space holds 32768 bytes. Uncompressed, a packet here is 12 + 64 = 76 bytes, so
// the 3000 packets come to 228000 bytes, about seven times that space; finished packets must leave
// it as reading goes on.
TEST_F(ConnectionTest, ABusyStreamNeverOverflowsTheReassemblySpace) {
    ConnectAndWait(3);
    ASSERT_TRUE(WaitForAccepted(1));
    // Thousands of packets in one write: reads come back full while a partial packet is pending.
    // The server connection has sent nothing yet, so a fresh server cipher produces its bytes.
    ServerPackets packets;
    std::vector<std::uint8_t> blob;
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
        const auto packet = packets.Packet(gamefamily::kEcho, static_cast<std::uint16_t>(i), Pattern(64, 1));
        blob.insert(blob.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(server->With(1, [&](GameServerConnection& c) { return c.SendRaw(blob); }));
    ASSERT_TRUE(FramesUntilEvents(1 + kCount));
    // The assertion stops at the first mismatch; the printed code tells whether a loss event
    // arrived in place of the expected message.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(events[1 + i].package->wSubCmdID, i) << "code " << events[1 + i].code;
    EXPECT_FALSE(net->IsDisconnect(3));
}

TEST_F(ConnectionTest, ServerFaultsAreDisconnectLosses) {
    const struct {
        GameFault fault;
        const char* text;
    } cases[] = {
        {GameFault::Oversize, "packet size 8200"}, // above the 8192-byte packet buffer
        {GameFault::Garbage, "packet size 5"},     // below the 12-byte head
    };
    // Each case opens a new connection under the same socket ID, so the server's number moves on
    // to 1 and then 2 while the ID stays 3.
    int accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(GameFaultName(c.fault));
        // Clearing puts this round's Connect at events[0] and its loss at events[1].
        events.clear();
        ConnectAndWait(3);
        const int connection = ++accepted;
        ASSERT_TRUE(WaitForAccepted(connection));
        ASSERT_TRUE(server->Fault(connection, c.fault));
        ASSERT_TRUE(FramesUntilEvents(2));
        EXPECT_EQ(events[1].code, Protocal::Disconnect);
        EXPECT_NE(LossText(*events[1].package).find(c.text), std::string::npos)
            << LossText(*events[1].package);
        EXPECT_EQ(net->Clients().Find(3), nullptr);
    }
}

TEST_F(ConnectionTest, DestroyingTheManagerClosesEveryClient) {
    ConnectAndWait(3);
    ConnectAndWait(4);
    // These references outlive the manager, so the closed state of both clients can still be read
    // after it is gone.
    const std::shared_ptr<SocketClient> a = net->getSocketClient(3);
    const std::shared_ptr<SocketClient> b = net->getSocketClient(4);
    engine.Destroy(net);
    Frame();
    EXPECT_TRUE(a->Closed());
    EXPECT_TRUE(b->Closed());
    EXPECT_EQ(NetworkManager::instance(), nullptr);
    EXPECT_EQ(CountLines(engine::LogType::Log, "~NetworkManager was destroy"), 1u);
}

} // namespace
} // namespace hall::sockettest
