// The receive loop against a bare loopback peer that writes several packets at once: everything one
// read brings is cut, deciphered in order and queued, a keep-alive probe in the middle of a batch is
// answered, and a shut-down order ends the loop after what came before it.

#include "NetTestSupport.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ServerEncrypt.h"
#include "gamenet/StrInfo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall::nettest {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// The server side of one connection, driven by the test's thread.
class BarePeer {
public:
    BarePeer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(m_listen, 1), 0);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~BarePeer() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        ::close(m_listen);
    }
    int Port() const { return m_port; }

    /// Accepts the client and reads its first packet, which carries the cipher key.
    bool Accept() {
        pollfd waiter{m_listen, POLLIN, 0};
        if (::poll(&waiter, 1, static_cast<int>(kPatience.count())) != 1) {
            return false;
        }
        m_fd = ::accept(m_listen, nullptr, nullptr);
        return m_fd >= 0 && ReadPacket().has_value();
    }

    /// One packet from the client, deciphered.
    std::optional<DecodedPacket> ReadPacket() {
        Bytes packet(8);
        if (!ReadExactly(packet.data(), 8)) {
            return std::nullopt;
        }
        packet.resize(PacketCodec::PeekSize(packet));
        if (!ReadExactly(packet.data() + 8, packet.size() - 8)) {
            return std::nullopt;
        }
        return PacketCodec::Decode(m_cipher, packet);
    }

    Bytes Encode(std::uint16_t main, std::uint16_t sub, const Bytes& body) {
        return PacketCodec::Encode(m_cipher, main, sub, body);
    }
    /// Writes all the bytes in one send.
    bool Write(const Bytes& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

private:
    bool ReadExactly(std::uint8_t* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            pollfd waiter{m_fd, POLLIN, 0};
            if (::poll(&waiter, 1, static_cast<int>(kPatience.count())) != 1) {
                return false;
            }
            const ssize_t n = ::recv(m_fd, into + got, size - got, 0);
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_listen = -1;
    int m_fd = -1;
    int m_port = 0;
    ServerEncrypt m_cipher{Profile()};
};

class BatchReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_net->SetCipherProfile(Profile());
        m_net->SetServerIp("127.0.0.1", m_peer.Port(), 1);
        ASSERT_TRUE(m_net->SendMessg(5, 5, {}, 1));
        ASSERT_TRUE(m_peer.Accept());
    }
    void TearDown() override {
        m_net->DisconnectAll();
        EXPECT_TRUE(m_net->WaitForLoops(kPatience)) << "a receive loop did not end";
    }
    std::vector<RequestData> WaitForQueued(std::size_t count) {
        std::vector<RequestData> taken;
        WaitUntil([&] {
            m_net->Requests().Drain([&](RequestData item) { taken.push_back(std::move(item)); });
            return taken.size() >= count;
        });
        return taken;
    }

    BarePeer m_peer;
    std::shared_ptr<ServerNetShared> m_net = std::make_shared<ServerNetShared>();
};

TEST_F(BatchReceiveTest, AProbeInsideABatchIsAnsweredAndTheMessagesAroundItArriveInOrder) {
    const std::vector<Bytes> bodies{Pattern(64, 1), Pattern(0, 2), Pattern(3000, 3), Pattern(1023, 4)};
    Bytes batch;
    auto append = [&](const Bytes& packet) { batch.insert(batch.end(), packet.begin(), packet.end()); };
    append(m_peer.Encode(700, 0, bodies[0]));
    append(m_peer.Encode(700, 1, bodies[1]));
    append(m_peer.Encode(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_DETECT_SOCKET, {}));
    append(m_peer.Encode(700, 2, bodies[2])); // compressed on the way
    append(m_peer.Encode(GlobalDef::MDM_KN_COMMAND, 7, {}));
    append(m_peer.Encode(700, 3, bodies[3]));
    ASSERT_TRUE(m_peer.Write(batch));

    const std::optional<DecodedPacket> answer = m_peer.ReadPacket();
    ASSERT_TRUE(answer.has_value()) << "the probe was not answered";
    EXPECT_EQ(answer->MainCmd(), GlobalDef::MDM_KN_COMMAND);
    EXPECT_EQ(answer->SubCmd(), GlobalDef::SUB_KN_DETECT_SOCKET);
    EXPECT_TRUE(answer->body.empty());
    EXPECT_TRUE(answer->checkCodeValid) << "the answer left the send chain out of order";

    const std::vector<RequestData> queued = WaitForQueued(bodies.size());
    ASSERT_EQ(queued.size(), bodies.size()) << "kernel messages reached the queue or messages were lost";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(queued[i].wMainCmdID, 700);
        EXPECT_EQ(queued[i].wSubCmdID, i);
        EXPECT_EQ(BodyOf(queued[i]), bodies[i]) << i;
        EXPECT_EQ(queued[i].wSize, bodies[i].size());
        EXPECT_EQ(queued[i].idx, 1);
    }
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
    EXPECT_TRUE(m_net->SocketState(1));
}

// The bodies of one read travel to the main thread one after another in shared bytes: each message
// gets exactly its own body (also an empty one and next to an inflated one, which has bytes of its
// own) and keeps it after later reads have filled the receive buffer again.
TEST_F(BatchReceiveTest, EachMessageOfOneReadGetsExactlyItsOwnBodyAndKeepsItAfterLaterReads) {
    const std::vector<Bytes> bodies{Pattern(64, 1), Pattern(0, 2), Pattern(1, 3), Pattern(2000, 4), Pattern(300, 5)};
    Bytes batch;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Bytes packet = m_peer.Encode(700, static_cast<std::uint16_t>(i), bodies[i]);
        batch.insert(batch.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(m_peer.Write(batch)); // one write of a few kilobytes: one read on loopback
    const std::vector<RequestData> first = WaitForQueued(bodies.size());
    ASSERT_EQ(first.size(), bodies.size());
    for (int round = 0; round < 3; ++round) {
        // Later reads with other bytes at the same places of the receive buffer.
        ASSERT_TRUE(m_peer.Write(m_peer.Encode(700, 99, Pattern(900, static_cast<std::uint8_t>(50 + round)))));
        ASSERT_EQ(WaitForQueued(1).size(), 1u);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].wSubCmdID, i);
        EXPECT_EQ(first[i].byData.size, bodies[i].size());
        EXPECT_EQ(BodyOf(first[i]), bodies[i]);
        EXPECT_EQ(first[i].wSize, bodies[i].size());
    }
    // The uncompressed bodies of the read share one block; the inflated one has its own.
    EXPECT_EQ(first[0].byData.bytes, first[4].byData.bytes);
    EXPECT_NE(first[3].byData.bytes, first[0].byData.bytes);
}

TEST_F(BatchReceiveTest, AShutDownOrderInsideABatchQueuesWhatCameBeforeItOnly) {
    Bytes batch;
    auto append = [&](const Bytes& packet) { batch.insert(batch.end(), packet.begin(), packet.end()); };
    append(m_peer.Encode(700, 1, Pattern(10, 1)));
    append(m_peer.Encode(GlobalDef::MDM_KN_COMMAND, GlobalDef::SUB_KN_SHUT_DOWN_SOCKET, {}));
    append(m_peer.Encode(700, 2, Pattern(10, 2)));
    ASSERT_TRUE(m_peer.Write(batch));
    ASSERT_TRUE(WaitUntil([&] { return m_net->ExceptionInfoCode() == "1_95005"; }));
    EXPECT_TRUE(m_net->WaitForLoops(kPatience));
    const std::vector<RequestData> queued = WaitForQueued(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].wSubCmdID, 1);
    EXPECT_FALSE(m_net->SocketState(1));
}

TEST_F(BatchReceiveTest, ABadPacketInsideABatchQueuesWhatCameBeforeItAndClosesWithTheBodyCode) {
    Bytes batch = m_peer.Encode(700, 1, Pattern(10, 1));
    // A head announcing 11 bytes: no command to read.
    const Bytes bad{0, 0, 11, 0, 0, 0, 0, 0, 1, 2, 3};
    batch.insert(batch.end(), bad.begin(), bad.end());
    ASSERT_TRUE(m_peer.Write(batch));
    ASSERT_TRUE(WaitUntil([&] { return m_net->ExceptionInfoCode() == "1_95004"; }));
    EXPECT_TRUE(m_net->WaitForLoops(kPatience));
    const std::vector<RequestData> queued = WaitForQueued(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].wSubCmdID, 1);
}

} // namespace
} // namespace hall::nettest
