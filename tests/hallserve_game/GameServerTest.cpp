// The development game server in-process: echo, keep-alive and the fault modes, seen from a bare
// client on loopback.

#include "hallserve/GameServer.h"

#include "RawGameClient.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/PacketHead.h"

#include <gtest/gtest.h>

namespace hall::gametest {
namespace {

using namespace std::chrono_literals;

// Runs a real GameServer inside the test process and drives it from RawGameClient over loopback,
// so a check sees what travels on the wire. A test sets options, calls Start, and then connects
// clients to the port the server reports. Packets read with Next arrive decoded, while ReadBytes
// gives the raw stream for faults that break the framing. The server member is shared between
// Start and the test body, and Messages and Stats let a test compare the server's own record with
// what the client saw.
class GameServerTest : public ::testing::Test {
protected:
    // Replaces the caller's profile and log but keeps the other options, such as keepAlive and
    // fault. The ASSERT ends this helper alone, so a test body goes on after it.
    void Start(GameServer::Options options = {}) {
        options.profile = Profile();
        options.log = [](const std::string&) {};
        server = std::make_unique<GameServer>(std::move(options));
        server->Start();
        ASSERT_GT(server->Port(), 0);
    }

    // Null until Start. Clients are locals of the test bodies, so they are gone before this is
    // destroyed.
    std::unique_ptr<GameServer> server;
};

TEST_F(GameServerTest, EchoesTheEchoFamilyAndRecordsEveryMessage) {
    Start();
    RawGameClient client(server->Port());
    ASSERT_TRUE(client.Connected());
    const std::vector<std::uint8_t> small = {1, 2, 3};
    const std::vector<std::uint8_t> large(3000, 0x33); // compressed both ways
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 4, small));
    ASSERT_TRUE(client.Send(321, 9, small)); // not echoed
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 5, large));
    // Message 321 was sent between the two echoes. Had it been echoed, second would carry sub
    // command 9 instead of 5.
    auto first = client.Next();
    auto second = client.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->MainCmd(), gamefamily::kEcho);
    EXPECT_EQ(first->SubCmd(), 4);
    EXPECT_EQ(first->body, small);
    EXPECT_EQ(second->SubCmd(), 5);
    EXPECT_EQ(second->body, large);
    // The three include the message that got no reply, as recording does not depend on echoing.
    ASSERT_TRUE(server->WaitForMessages(3, 5s));
    const auto messages = server->Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].mainCmd, 321);
    for (const GameMessage& m : messages) {
        EXPECT_TRUE(m.checkCodeValid);
        EXPECT_EQ(m.connection, 1);
    }
}

TEST_F(GameServerTest, ProbesOnceTheKeyArrivedAndCountsTheAnswers) {
    GameServer::Options options;
    options.keepAlive = 10ms;
    Start(options);
    RawGameClient client(server->Port());
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 1));
    int probes = 0;
    // The echo reply shares the stream with the probes, so packets of another main command are
    // read and skipped. A Next that brings nothing ends the test at the assert.
    while (probes < 3) {
        auto packet = client.Next();
        ASSERT_TRUE(packet);
        if (packet->MainCmd() == GlobalDef::MDM_KN_COMMAND) {
            EXPECT_EQ(packet->SubCmd(), GlobalDef::SUB_KN_DETECT_SOCKET);
            EXPECT_TRUE(packet->body.empty());
            ASSERT_TRUE(client.Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET));
            ++probes;
        }
    }
    GameConnectionStats stats;
    // The comma expression refreshes stats before each comparison. The last answer may still be on
    // its way when the loop above ends, so this polls with up to 500 sleeps of 1 ms and leaves the
    // verdict to the check below.
    for (int i = 0; i < 500 && (server->Stats(1, stats), stats.probeAnswers < 3); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(stats.probeAnswers, 3u);
    EXPECT_EQ(stats.badCheckCodes, 0u);
}

TEST_F(GameServerTest, AnswersAProbeOfTheClientsOwn) {
    Start();
    RawGameClient client(server->Port());
    // The same command pair served as the reply to a probe in the test above; sent unprompted, it
    // must bring one back.
    ASSERT_TRUE(client.Send(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET));
    auto answer = client.Next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->MainCmd(), GlobalDef::MDM_KN_COMMAND);
    EXPECT_EQ(answer->SubCmd(), GlobalDef::SUB_KN_DETECT_SOCKET);
}

// The sub command of a kFault message carries the GameFault value. The healthy client completes an
// echo first and stays open throughout, so the last echo shows that the faults chosen by other
// connections did not reach it.
TEST_F(GameServerTest, FaultFamilySelectsTheFaultOfOneConnection) {
    Start();
    RawGameClient healthy(server->Port());
    ASSERT_TRUE(healthy.Send(gamefamily::kEcho, 1));
    ASSERT_TRUE(healthy.Next());

    {
        RawGameClient client(server->Port());
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::ShutDown)));
        auto order = client.Next();
        ASSERT_TRUE(order);
        EXPECT_EQ(order->MainCmd(), GlobalDef::MDM_KN_COMMAND);
        EXPECT_EQ(order->SubCmd(), GlobalDef::SUB_KN_SHUT_DOWN_SOCKET);
    }
    {
        RawGameClient client(server->Port());
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::Garbage)));
        const auto bytes = client.ReadBytes(64, 5s);
        ASSERT_EQ(bytes.size(), 64u);
        EXPECT_LT(CMD_Info::Read(bytes).wPacketSize, 12);
    }
    {
        RawGameClient client(server->Port());
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::Oversize)));
        // Eight bytes are enough to read the announced size, which is what this fault is judged
        // by.
        const auto bytes = client.ReadBytes(8, 5s);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_GT(CMD_Info::Read(bytes).wPacketSize, 8192);
    }
    {
        RawGameClient client(server->Port());
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::ResetMidPacket)));
        int error = 0;
        // Asks for far more than one packet, so that the reset ends the read and not a full count.
        const auto bytes = client.ReadBytes(100000, 5s, &error);
        EXPECT_EQ(error, ECONNRESET);
        // A TCP reset can discard bytes that were not read yet, so fewer than eight is accepted.
        // With a head present, the announced size must exceed what came.
        if (bytes.size() >= 8) {
            EXPECT_GT(CMD_Info::Read(bytes).wPacketSize, bytes.size()) << "the packet arrived whole";
        }
    }
    {
        // Silence drops the echo; ending the fault brings the next one back.
        RawGameClient client(server->Port());
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::Silence)));
        ASSERT_TRUE(client.Send(gamefamily::kEcho, 1));
        ASSERT_TRUE(client.Send(gamefamily::kFault, static_cast<std::uint16_t>(GameFault::None)));
        ASSERT_TRUE(client.Send(gamefamily::kEcho, 2));
        // Next takes the first packet in the stream, so sub command 2 here proves that echo 1 was
        // dropped and not just delayed.
        auto echo = client.Next();
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->SubCmd(), 2);
    }
    // The other connection is untouched.
    ASSERT_TRUE(healthy.Send(gamefamily::kEcho, 7));
    auto echo = healthy.Next();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->SubCmd(), 7);
}

TEST_F(GameServerTest, StartFaultAppliesToEveryConnectionAfterItsFirstPacket) {
    GameServer::Options options;
    options.fault = GameFault::Split;
    Start(options);
    for (int i = 0; i < 2; ++i) {
        RawGameClient client(server->Port());
        // Filled with 0 for the first connection and 1 for the second, so the two echoes differ.
        const std::vector<std::uint8_t> body(60, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(client.Send(gamefamily::kEcho, 3, body));
        auto echo = client.Next();
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->body, body);
        // The body already matched, so the packet was put together again from more than one read.
        EXPECT_GT(client.reads, 1) << "the packet came in one piece";
    }
}

TEST_F(GameServerTest, StopEndsOpenConnectionsAndIsIdempotent) {
    Start();
    RawGameClient client(server->Port());
    ASSERT_TRUE(client.Send(gamefamily::kEcho, 1));
    // Waiting for the echo makes sure the server is serving this connection before it is stopped.
    ASSERT_TRUE(client.Next());
    server->Stop();
    server->Stop();
    EXPECT_FALSE(client.Next(2s)) << "the stream did not end";
}

} // namespace
} // namespace hall::gametest
