// The packet codec: compression threshold, size bounds, protocol errors for bad input, the encoder's
// refusal of bodies that do not fit, and reassembly from a stream.

#include "gamenet/PacketCodec.h"

#include "TestProfile.h"
#include "gamenet/ByteOrder.h"
#include "gamenet/Compress.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerEncrypt.h"

#include <gtest/gtest.h>
#include <random>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Six different letters need less than 3 bits each, so the body shrinks well. Seeding by size
// makes equal sizes give equal bodies.
Bytes Compressible(std::size_t size) {
    std::mt19937 rng(size);
    Bytes body(size);
    for (auto& b : body) {
        b = static_cast<std::uint8_t>('a' + rng() % 6);
    }
    return body;
}

// A connected pair: the client's first packet has gone to the server.
struct Connection {
    // The profile must be declared before the two ciphers, since members are initialised in
    // declaration order and both are built from it.
    std::shared_ptr<const CipherProfile> profile = test::DefaultProfile();
    Encrypt client{profile};
    ServerEncrypt server{profile};
    // Gets the key-carrying packet out of the way, so that a test's client packets are later ones:
    // header and body with no key, and the higher size limit.
    Connection() { PacketCodec::Decode(server, PacketCodec::Encode(client, 1, 1, {})); }
};

// Lets a test compare the kind of a ProtocolError as a value. If nothing is thrown the test is
// already marked failed, and the returned kind merely satisfies the signature. Other exceptions
// pass through.
ProtocolErrorKind KindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ProtocolError& error) {
        return error.Kind();
    }
    ADD_FAILURE() << "no protocol error";
    return ProtocolErrorKind::Truncated;
}

struct ThresholdCase {
    std::size_t size;
    std::uint8_t flag;
};

class CompressionThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(CompressionThreshold, BodiesFrom1024BytesGoOutCompressed) {
    Connection c;
    const Bytes body = Compressible(GetParam().size);
    // The 20000-byte body exceeds the 8180 that a packet can carry, so it can be sent at all only
    // because the compressed form is what has to fit.
    const Bytes wire = PacketCodec::Encode(c.client, 200, 3, body);
    EXPECT_EQ(wire[0], GetParam().flag) << "cbVersion";
    if (GetParam().flag) {
        EXPECT_LT(wire.size(), 12 + body.size());
    } else {
        EXPECT_EQ(wire.size(), 12 + body.size());
    }
    const DecodedPacket got = PacketCodec::Decode(c.server, wire);
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(got.head.CmdInfo.cbVersion, GetParam().flag);
    EXPECT_TRUE(got.checkCodeValid);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompressionThreshold,
                         ::testing::Values(ThresholdCase{1023, 0}, ThresholdCase{1024, 1},
                                           ThresholdCase{20000, 1}));

TEST(PacketCodec, FlaggedBodyFromTheServerIsInflatedAndPlainOneKeptAsItStands) {
    Connection c;
    const Bytes text = Compressible(3000);
    const Bytes zipped = Compress::CompressBytes(text);
    // EncodeFrame sends the body as given and just sets the flag, so the compression is done by
    // hand here. The receiver goes by the flag alone.
    EXPECT_EQ(PacketCodec::Decode(c.client, PacketCodec::EncodeFrame(c.server, 9, 1, zipped, 1)).body, text);
    // cbVersion 0: the body is not inflated even when it happens to be a zlib stream.
    EXPECT_EQ(PacketCodec::Decode(c.client, PacketCodec::EncodeFrame(c.server, 9, 2, zipped, 0)).body,
              zipped);
}

TEST(PacketCodec, BodyTooLargeFailsBeforeTheCipherRuns) {
    const auto profile = test::DefaultProfile();
    Encrypt client(profile);
    std::mt19937 rng(5);
    // One byte more than a first packet can carry.
    Bytes noise(8165);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(rng());
    }
    // First packet: at most 8164 bytes, the key takes 4.
    EXPECT_THROW(PacketCodec::EncodeFrame(client, 1, 1, noise, 0), PacketTooLargeError);
    // Random data does not shrink: compressed it is still too large.
    EXPECT_THROW(PacketCodec::Encode(client, 1, 1, noise), PacketTooLargeError);
    // Both refusals must leave the packet count, offset and key as they were. Had the cipher
    // already advanced, the server could not follow the next packet.
    EXPECT_EQ(client.SendPacketCount(), 0u);
    EXPECT_EQ(client.SendRound(), 0);
    EXPECT_EQ(client.SendXorKey(), profile->InitialXorKey());

    // The connection is still usable and its first packet still carries the key.
    ServerEncrypt server(profile);
    // 8164 bytes is the exact limit for the first packet. Once that is sent the limit rises to
    // 8180, so 8181 is refused and 8180 fills the packet: 12 + 8180 = 8192.
    noise.resize(8164);
    EXPECT_EQ(PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 1, noise, 0)).body, noise);
    noise.resize(8181);
    EXPECT_THROW(PacketCodec::EncodeFrame(client, 1, 1, noise, 0), PacketTooLargeError);
    noise.resize(8180);
    EXPECT_EQ(PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 1, noise, 0)).body, noise);
}

// announced is the length written into the header and given is the number of bytes actually handed
// to Decode.
struct SizeErrorCase {
    std::uint16_t announced;
    std::size_t given;
    ProtocolErrorKind kind;
};

class ReceivedSize : public ::testing::TestWithParam<SizeErrorCase> {};

TEST_P(ReceivedSize, BadSizeIsAProtocolErrorAndLeavesTheCipherAlone) {
    Connection c;
    const std::uint32_t key = c.client.RecvXorKey();
    Bytes packet(std::max<std::size_t>(GetParam().given, 8), 0);
    packet.resize(GetParam().given);
    // The size field occupies bytes 2 and 3, so it can be written only if at least four bytes
    // exist.
    if (packet.size() >= 4) {
        byteorder::StoreLe(packet.data() + 2, GetParam().announced);
    }
    EXPECT_EQ(KindOf([&] { PacketCodec::Decode(c.client, packet); }), GetParam().kind);
    // The refusal has to come before deciphering, so the receive count and key are unchanged.
    EXPECT_EQ(c.client.RecvPacketCount(), 0u);
    EXPECT_EQ(c.client.RecvXorKey(), key);
}

// The announced size is judged before the available bytes: 65535 with 9000 given counts as too
// large although bytes are missing too. The bounds are 12 and 8192, so 11 and 8193 fall just
// outside. Announcing 100 with 99 given is within them and therefore truncated.
INSTANTIATE_TEST_SUITE_P(Cases, ReceivedSize,
                         ::testing::Values(SizeErrorCase{0, 12, ProtocolErrorKind::SizeTooSmall},
                                           SizeErrorCase{11, 12, ProtocolErrorKind::SizeTooSmall},
                                           SizeErrorCase{8193, 8193, ProtocolErrorKind::SizeTooLarge},
                                           SizeErrorCase{65535, 9000, ProtocolErrorKind::SizeTooLarge},
                                           SizeErrorCase{100, 99, ProtocolErrorKind::Truncated},
                                           SizeErrorCase{12, 7, ProtocolErrorKind::Truncated}));

TEST(PacketCodec, PeekSizeReadsTheAnnouncedLengthFromTheFirstEightBytes) {
    Connection c;
    const Bytes wire = PacketCodec::Encode(c.client, 4, 4, Bytes(500, 1));
    // Eight bytes are enough to learn the length, so a reader can find out how much to wait for
    // before the packet is complete. Nothing is deciphered for this.
    EXPECT_EQ(PacketCodec::PeekSize(std::span(wire).first(8)), wire.size());
}

// body is a function so that the stream is built when its test runs and not while the test list is
// being set up.
struct InflateCase {
    const char* name;
    std::function<Bytes()> body;
    ProtocolErrorKind kind;
};

class BadCompressedBody : public ::testing::TestWithParam<InflateCase> {};

TEST_P(BadCompressedBody, IsAProtocolError) {
    Connection c;
    const Bytes body = GetParam().body();
    // Flag 1 marks the body as compressed without EncodeFrame checking it. The packet is otherwise
    // well formed, so the error must come from inflating.
    const Bytes wire = PacketCodec::EncodeFrame(c.server, 9, 9, body, 1);
    EXPECT_EQ(KindOf([&] { PacketCodec::Decode(c.client, wire); }), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BadCompressedBody,
    ::testing::Values(InflateCase{"Empty", [] { return Bytes{}; }, ProtocolErrorKind::BadInflate},
                      InflateCase{"NotZlib", [] { return Bytes(100, 0x55); }, ProtocolErrorKind::BadInflate},
                      InflateCase{"Truncated",
                                  [] {
                                      Bytes z = Compress::CompressBytes(Compressible(5000));
                                      // Half a stream still starts with a valid header, so the
                                      // fault appears only when the data runs out.
                                      z.resize(z.size() / 2);
                                      return z;
                                  },
                                  ProtocolErrorKind::BadInflate},
                      InflateCase{"TrailingBytes",
                                  [] {
                                      Bytes z = Compress::CompressBytes(Compressible(5000));
                                      // The stream itself is complete and its checksum right; the
                                      // one extra byte after it must still be refused.
                                      z.push_back(0);
                                      return z;
                                  },
                                  ProtocolErrorKind::BadInflate},
                      InflateCase{"BadChecksum",
                                  [] {
                                      Bytes z = Compress::CompressBytes(Compressible(5000));
                                      z.back() ^= 1;
                                      return z;
                                  },
                                  ProtocolErrorKind::BadInflate},
                      // 5 MiB of zeros deflate to about 5 KiB: a small packet that would inflate past 4 MiB.
                      InflateCase{"PastFourMiB", [] { return Compress::CompressBytes(Bytes(5u << 20, 0)); },
                                  ProtocolErrorKind::InflateTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketCodec, BodyInflatingToExactlyFourMiBIsAccepted) {
    Connection c;
    const Bytes big(PacketCodec::kMaxInflatedBody, 7);
    // The limit is inclusive, the counterpart of the PastFourMiB case. A repeated byte compresses
    // far enough for 4 MiB to fit into one packet.
    const Bytes wire = PacketCodec::EncodeFrame(c.server, 9, 9, Compress::CompressBytes(big), 1);
    EXPECT_EQ(PacketCodec::Decode(c.client, wire).body, big);
}

TEST(PacketStream, PacketsSplitAcrossSegmentsAreReassembled) {
    Connection c;
    Bytes stream;
    std::vector<Bytes> bodies;
    for (int i = 0; i < 20; ++i) {
        // The sizes run from 0 at i = 0 to 1455 at i = 15, so the stream mixes an empty body,
        // plain ones and, from 1024 bytes, compressed ones.
        bodies.push_back(Compressible(static_cast<std::size_t>(i * 97 % 1500)));
        const Bytes wire = PacketCodec::Encode(c.server, 5, static_cast<std::uint16_t>(i), bodies.back());
        stream.insert(stream.end(), wire.begin(), wire.end());
    }
    PacketStream reader;
    std::vector<Bytes> got;
    std::mt19937 rng(9);
    for (std::size_t at = 0; at < stream.size();) {
        // Pieces of 1 to 300 bytes, cut to what remains, can split a packet anywhere, even inside
        // its header.
        const std::size_t piece = std::min<std::size_t>(1 + rng() % 300, stream.size() - at);
        reader.Append(std::span(stream).subspan(at, piece));
        at += piece;
        // One piece may complete several small packets, so Next is called until it has none left.
        // They are decoded in arrival order, as the cipher chain demands.
        while (auto packet = reader.Next()) {
            got.push_back(PacketCodec::Decode(c.client, *packet).body);
        }
    }
    EXPECT_EQ(got, bodies);
    // The last piece ends with the last packet, so no bytes may be left waiting.
    EXPECT_EQ(reader.Pending(), 0u);
}

TEST(PacketStream, BadAnnouncedSizeIsAProtocolError) {
    PacketStream reader;
    // Bytes 2 and 3 announce 65535, above the 8192 allowed. The header alone must be enough for
    // the refusal, or the reader would wait for a body that is not acceptable anyway.
    const Bytes head{0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    reader.Append(head);
    EXPECT_THROW(reader.Next(), ProtocolError);
}

} // namespace
} // namespace hall
