// Reassembly of the received byte stream, fed in chosen pieces: packets split and joined across reads,
// the 1024-byte packet limit, the 32768-byte reassembly limit, and losses reported only while the
// shared loggedIn flag is set.

#include "SocketFixture.h"
#include "gamenet/PacketHead.h"

namespace hall::sockettest {
namespace {

class ReassemblyTest : public SocketTest {
protected:
    ReassemblyTest() {
        client = net->getSocketClient(kId);
        SocketClient::loggedIn = true; // as if the connection had completed
    }

    void Feed(std::span<const std::uint8_t> bytes) { client->OnReceive(bytes); }

    /// A head of a packet announcing `size` bytes; the rest of the packet never matters.
    static std::vector<std::uint8_t> HeadAnnouncing(std::uint16_t size) {
        std::vector<std::uint8_t> head(CMD_Info::kSize);
        CMD_Info info;
        info.wPacketSize = size;
        info.Write(head);
        return head;
    }

    void ExpectLoss(const std::string& text) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, Protocal::Disconnect);
        EXPECT_EQ(events[0].package->socketID, kId);
        EXPECT_EQ(LossText(*events[0].package), text);
        EXPECT_EQ(net->Clients().Find(kId), nullptr) << "the reporting client leaves the table";
        EXPECT_TRUE(client->Closed());
        EXPECT_FALSE(SocketClient::loggedIn);
    }

    static constexpr std::uint16_t kId = 5;
    std::shared_ptr<SocketClient> client;
    ServerPackets server;
};

TEST_F(ReassemblyTest, TwoPacketsInOneReadAreBothQueuedInOrder) {
    const auto first = Pattern(20, 1);
    const auto second = Pattern(300, 2);
    Feed(Join({server.Packet(900, 1, first), server.Packet(901, 2, second)}));
    EXPECT_EQ(client->position(), 0u);
    Frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, Protocal::Login);
    EXPECT_EQ(events[0].package->wMainCmdID, 900);
    EXPECT_EQ(events[0].package->wSubCmdID, 1);
    EXPECT_EQ(events[0].package->wSize, first.size());
    EXPECT_EQ(events[0].package->socketID, kId);
    EXPECT_EQ(BufferOf(*events[0].package)->ReadBytes(static_cast<std::uint16_t>(first.size())), first);
    EXPECT_EQ(events[1].package->wMainCmdID, 901);
    EXPECT_EQ(BufferOf(*events[1].package)->ReadBytes(static_cast<std::uint16_t>(second.size())), second);
    EXPECT_EQ(CountLines(engine::LogType::Warning, " M> 900 S >1"), 1u);
}

TEST_F(ReassemblyTest, APacketOverThreeReadsIsQueuedOnceAfterTheThird) {
    const auto body = Pattern(100, 3);
    const auto packet = server.Packet(900, 9, body);
    const std::span<const std::uint8_t> all(packet);
    Feed(all.first(5)); // not even a whole head
    Frame();
    EXPECT_TRUE(events.empty());
    Feed(all.subspan(5, 50));
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(client->position(), 55u);
    Feed(all.subspan(55));
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(BufferOf(*events[0].package)->ReadBytes(static_cast<std::uint16_t>(body.size())), body);
    EXPECT_EQ(client->position(), 0u);
}

TEST_F(ReassemblyTest, ACompressedBodyArrivesInflated) {
    const std::vector<std::uint8_t> body(5000, 0x41); // compressed to far below the packet limit
    const auto packet = server.Packet(900, 3, body);
    ASSERT_LE(packet.size(), SocketClient::kMaxIncomingPacket);
    Feed(packet);
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].package->wSize, body.size());
    EXPECT_EQ(BufferOf(*events[0].package)->ReadBytes(5000), body);
}

// The bodies of one read travel to the main thread one after another in shared bytes; each package
// gets exactly its own body, also next to an inflated one, and keeps it after later reads.
TEST_F(ReassemblyTest, EachMessageOfOneReadGetsExactlyItsOwnBody) {
    const std::vector<std::vector<std::uint8_t>> bodies = {Pattern(20, 1), std::vector<std::uint8_t>(5000, 0x41),
                                                           {}, Pattern(300, 2)};
    std::vector<std::uint8_t> read;
    for (const auto& body : bodies) {
        const auto packet = server.Packet(900, 1, body);
        read.insert(read.end(), packet.begin(), packet.end());
    }
    Feed(read);
    Frame();
    Feed(server.Packet(900, 2, Pattern(700, 9))); // a later read
    Frame();
    ASSERT_EQ(events.size(), bodies.size() + 1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        ByteBuffer& buffer = *BufferOf(*events[i].package);
        EXPECT_EQ(events[i].package->wSize, bodies[i].size());
        EXPECT_EQ(buffer.Remaining(), bodies[i].size());
        EXPECT_EQ(buffer.ReadBytes(static_cast<std::uint16_t>(bodies[i].size())), bodies[i]);
    }
}

TEST_F(ReassemblyTest, A1024BytePacketIsTakenAndA1025ByteHeadIsRefusedAtOnce) {
    const auto largest = server.Packet(900, 1, Pattern(1024 - CMD_Head::kSize, 4));
    ASSERT_EQ(largest.size(), 1024u);
    Feed(largest);
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, Protocal::Login);
    events.clear();

    Feed(HeadAnnouncing(1025)); // refused before the rest of the packet arrives
    Frame();
    ExpectLoss("解密错误");
}

TEST_F(ReassemblyTest, SizesOutsideTheHeadLimitsAreLosses) {
    for (const std::uint16_t size : {std::uint16_t{0}, std::uint16_t{11}, std::uint16_t{8193}}) {
        SCOPED_TRACE(size);
        events.clear();
        client = net->getSocketClient(kId);
        SocketClient::loggedIn = true;
        Feed(HeadAnnouncing(size));
        Frame();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, Protocal::Disconnect);
        EXPECT_NE(LossText(*events[0].package).find("packet size"), std::string::npos)
            << LossText(*events[0].package);
        EXPECT_EQ(net->Clients().Find(kId), nullptr);
    }
}

/// 32 packets of 1024 bytes: exactly the 32768-byte reassembly space.
std::vector<std::uint8_t> FullSpace(ServerPackets& server) {
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 32; ++i) {
        const auto packet =
            server.Packet(900, static_cast<std::uint16_t>(i), Pattern(1012, static_cast<std::uint8_t>(i)));
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

TEST_F(ReassemblyTest, ExactlyTheReassemblySpaceIsAccepted) {
    const auto stream = FullSpace(server);
    ASSERT_EQ(stream.size(), SocketClient::MAX_READ);
    const std::span<const std::uint8_t> all(stream);
    Feed(all.first(100));   // part of the first packet stays pending
    Feed(all.subspan(100)); // brings the pending bytes to exactly 32768
    Frame();
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events[31].code, Protocal::Login);
    EXPECT_EQ(events[31].package->wSubCmdID, 31);
    EXPECT_EQ(client->position(), 0u);
}

TEST_F(ReassemblyTest, OneByteMoreThanTheReassemblySpaceIsRefused) {
    auto stream = FullSpace(server);
    stream.push_back(0);
    const std::span<const std::uint8_t> all(stream);
    Feed(all.first(100));
    Feed(all.subspan(100)); // 32769 pending: nothing of this read is taken
    Frame();
    ExpectLoss("数据错误");
}

TEST_F(ReassemblyTest, WithLoggedInClearALossReportsNothingAndTheStreamEnds) {
    SocketClient::loggedIn = false;
    Feed(HeadAnnouncing(1025));
    Feed(server.Packet(900, 1, Pattern(10, 1))); // after a broken head nothing more is taken
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(net->Clients().Find(kId), client) << "an unreported loss leaves the client in the table";
    EXPECT_FALSE(client->Closed());
    EXPECT_TRUE(net->IsDisconnect(kId));
    EXPECT_EQ(CountLines(engine::LogType::Error, "Connection was closed by the server"), 0u);
}

TEST_F(ReassemblyTest, AReportedLossNamesItsKindAndTheOtherConnectionsGoUnreported) {
    auto other = net->getSocketClient(kId + 1);
    Feed(HeadAnnouncing(1025));
    other->OnReceive(HeadAnnouncing(1025)); // loggedIn was cleared by the first report
    Frame();
    ExpectLoss("解密错误");
    EXPECT_EQ(net->Clients().Find(kId + 1), other);
    EXPECT_EQ(CountLines(engine::LogType::Error,
                         "Connection was closed by the server:>解密错误 Distype:>Disconnect socketID:>5"),
              1u);
}

} // namespace
} // namespace hall::sockettest
