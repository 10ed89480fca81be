// PacketReader, the receive buffer of a connection's receive loop: packets cut from what each read
// brings, at every split point, and sizes judged as soon as a head is complete.

#include "TestProfile.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerEncrypt.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// Server packets of many sizes: empty, tiny, odd, compressed, the largest plain one. More than a
/// whole receive buffer in total, so the buffer moves its pending bytes down several times.
std::vector<Bytes> ServerPackets() {
    const auto profile = test::DefaultProfile();
    ServerEncrypt server(profile);
    std::vector<Bytes> packets;
    std::mt19937 rng(5);
    const std::size_t sizes[] = {0, 1, 3, 64, 1023, 1024, 4000, PacketCodec::kMaxWireBody, 7, 2};
    for (int round = 0; round < 12; ++round) {
        for (std::size_t size : sizes) {
            Bytes body(size);
            for (auto& b : body) {
                b = static_cast<std::uint8_t>(rng());
            }
            const auto sub = static_cast<std::uint16_t>(size);
            // Random bodies do not shrink when compressed, so the largest one goes out plain.
            packets.push_back(size > 4000 ? PacketCodec::EncodeFrame(server, 3, sub, body, 0)
                                          : PacketCodec::Encode(server, 3, sub, body));
        }
    }
    return packets;
}

/// Feeds `stream` in reads of `piece` bytes (0: as much as the buffer has room for) and returns
/// the packets cut, checking after each read what the reader says is pending.
std::vector<Bytes> CutAll(const Bytes& stream, std::size_t piece) {
    PacketReader reader;
    std::vector<Bytes> cut;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::span<std::uint8_t> space = reader.Space();
        const std::size_t count = std::min({piece ? piece : space.size(), space.size(), stream.size() - at});
        EXPECT_GT(count, 0u) << "no room although less than one packet is pending";
        std::memcpy(space.data(), stream.data() + at, count);
        reader.Commit(count);
        at += count;
        while (true) {
            const std::span<const std::uint8_t> packet = reader.Next();
            if (packet.empty()) {
                break;
            }
            cut.emplace_back(packet.begin(), packet.end());
            EXPECT_EQ(reader.PacketsCut(), cut.size());
        }
        EXPECT_LT(reader.Pending(), 8192u);
    }
    EXPECT_EQ(reader.Pending(), 0u);
    EXPECT_FALSE(reader.HeadPending());
    return cut;
}

TEST(PacketReader, PacketsAreCutWholeAtEverySplitPoint) {
    const std::vector<Bytes> packets = ServerPackets();
    Bytes stream;
    for (const Bytes& p : packets) {
        stream.insert(stream.end(), p.begin(), p.end());
    }
    ASSERT_GT(stream.size(), 2 * PacketReader::kCapacity);
    for (std::size_t piece : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8191u, 0u}) {
        SCOPED_TRACE("bytes per read: " + std::to_string(piece));
        EXPECT_EQ(CutAll(stream, piece), packets);
    }
}

TEST(PacketReader, CutPacketsDecipherInOrder) {
    const auto profile = test::DefaultProfile();
    Encrypt client(profile);
    ServerEncrypt server(profile);
    PacketCodec::Decode(server, PacketCodec::Encode(client, 1, 1, {}));
    Bytes stream;
    std::vector<Bytes> bodies;
    for (int i = 0; i < 50; ++i) {
        bodies.emplace_back(static_cast<std::size_t>(i * 37 % 300), static_cast<std::uint8_t>(i));
        const Bytes wire = PacketCodec::Encode(server, 9, static_cast<std::uint16_t>(i), bodies.back());
        stream.insert(stream.end(), wire.begin(), wire.end());
    }
    std::vector<Bytes> got;
    for (const Bytes& packet : CutAll(stream, 5)) {
        got.push_back(PacketCodec::Decode(client, packet).body);
    }
    EXPECT_EQ(got, bodies);
}

TEST(PacketReader, BadSizesAreRefusedFromTheHeadAlone) {
    struct Case {
        std::uint16_t size;
        ProtocolErrorKind kind;
    };
    for (const Case& c :
         {Case{0, ProtocolErrorKind::SizeTooSmall}, Case{11, ProtocolErrorKind::SizeTooSmall},
          Case{8193, ProtocolErrorKind::SizeTooLarge}, Case{65535, ProtocolErrorKind::SizeTooLarge}}) {
        SCOPED_TRACE(c.size);
        PacketReader reader;
        const Bytes head{
            0, 0, static_cast<std::uint8_t>(c.size & 0xFF), static_cast<std::uint8_t>(c.size >> 8), 0, 0,
            0, 0};
        std::span<std::uint8_t> space = reader.Space();
        std::memcpy(space.data(), head.data(), 7);
        reader.Commit(7);
        EXPECT_TRUE(reader.Next().empty()) << "seven bytes are no head yet";
        EXPECT_FALSE(reader.HeadPending());
        space = reader.Space();
        space[0] = head[7];
        reader.Commit(1);
        EXPECT_TRUE(reader.HeadPending());
        try {
            reader.Next();
            ADD_FAILURE() << "no protocol error";
        } catch (const ProtocolError& error) {
            EXPECT_EQ(error.Kind(), c.kind);
        }
    }
}

TEST(PacketReader, SmallestAndLargestSizesAreAccepted) {
    for (std::uint16_t size : {std::uint16_t{12}, std::uint16_t{8192}}) {
        PacketReader reader;
        Bytes packet(size, 0xAB);
        packet[2] = static_cast<std::uint8_t>(size & 0xFF);
        packet[3] = static_cast<std::uint8_t>(size >> 8);
        const std::span<std::uint8_t> space = reader.Space();
        std::memcpy(space.data(), packet.data(), size - 1u);
        reader.Commit(size - 1u);
        EXPECT_TRUE(reader.Next().empty());
        EXPECT_TRUE(reader.HeadPending());
        reader.Space()[0] = 0xAB;
        reader.Commit(1);
        const std::span<const std::uint8_t> got = reader.Next();
        EXPECT_EQ(Bytes(got.begin(), got.end()), packet);
    }
}

} // namespace
} // namespace hall
