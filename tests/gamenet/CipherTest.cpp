// The packet cipher: both sides against a literal rendering of its steps, the wire facts a peer
// relies on (sizes, key insertion, check code, pad), and the two chains over a long exchange.

#include "ReferenceCipher.h"
#include "TestProfile.h"
#include "gamenet/ByteOrder.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerEncrypt.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Handed to the client as its seed source, which makes the key in the first packet predictable.
// Only the low half, 0xABCD, enters ExpectedFirstKey.
constexpr std::uint32_t kSeed = 0x1234ABCD;

// The key a first packet must carry for seed r, written out from the protocol's description.
std::uint32_t ExpectedFirstKey(const CipherProfile& p, std::uint32_t r) {
    // One linear congruential step that keeps bits 16 to 31 of the result, so overflow beyond 32
    // bits has no effect on it.
    const auto seedRand = [&](std::uint32_t s) {
        return ((s * p.SeedMultiplier() + p.SeedAddend()) >> 16) & 0xFFFF;
    };
    // The upper half comes from the fixed input 0 and is the same for each seed; the lower half
    // depends on the low 16 bits of r. The packet key is then XORed over both.
    return ((seedRand(0) << 16) | seedRand(r & 0xFFFF)) ^ p.PacketKey();
}

Bytes RandomBody(std::mt19937& rng, std::size_t size) {
    Bytes body(size);
    for (auto& b : body) {
        b = static_cast<std::uint8_t>(rng());
    }
    return body;
}

// One draw in eight leads to a size from 0 to max inclusive, the others to a size from 0 to 39.
std::size_t RandomSize(std::mt19937& rng, std::size_t max) {
    // Mostly small bodies (every residue mod 4 many times), now and then a large one.
    return rng() % 8 == 0 ? rng() % (max + 1) : rng() % 40;
}

// Parameter 0 selects the default profile and any other value a shuffled one, so a cipher that
// matched just the shipped constants would fail the second run.
class CipherExchange : public ::testing::TestWithParam<int> {
protected:
    std::shared_ptr<const CipherProfile> Profile() const {
        return GetParam() == 0 ? test::DefaultProfile() : test::ShuffledProfile(7);
    }
};

// Four ciphers run side by side: the client and server under test, and a reference for each. Every
// frame must equal the matching reference's output byte for byte, and then decode on the other
// side. The fixed generator seed makes a failing step repeatable.
TEST_P(CipherExchange, BothSidesMatchTheLiteralStepsOverALongRandomExchange) {
    const auto profile = Profile();
    Encrypt client(profile, [] { return kSeed; });
    ServerEncrypt server(profile);
    test::ReferenceCipher refClient(*profile);
    test::ReferenceCipher refServer(*profile);
    const std::uint32_t key = ExpectedFirstKey(*profile, kSeed);
    std::mt19937 rng(42);

    for (int step = 0; step < 600; ++step) {
        // Step 0 has to be a client packet, because that is the one that carries the key to the
        // server.
        const bool fromClient = step == 0 || rng() % 2 == 0;
        const auto main = static_cast<std::uint16_t>(rng());
        const auto sub = static_cast<std::uint16_t>(rng());
        if (fromClient) {
            // The first body may have at most 8164 bytes and later ones 8180, as the first packet
            // also has to hold the key.
            const Bytes body = RandomBody(rng, RandomSize(rng, step == 0 ? 8164 : 8180));
            const Bytes wire = PacketCodec::EncodeFrame(client, main, sub, body, 0);
            ASSERT_EQ(wire, refClient.Send(0, main, sub, body, true, key)) << "step " << step;
            // The reference server does not read the client's frames in this test, so it is given
            // the key directly. This must happen before its first Send, or its frames would differ
            // from the real server's.
            if (step == 0) {
                refServer.AdoptKey(key);
            }
            const DecodedPacket got = PacketCodec::Decode(server, wire);
            ASSERT_EQ(got.MainCmd(), main);
            ASSERT_EQ(got.SubCmd(), sub);
            ASSERT_EQ(got.body, body) << "step " << step;
            ASSERT_TRUE(got.checkCodeValid);
        } else {
            const Bytes body = RandomBody(rng, RandomSize(rng, 8180));
            const Bytes wire = PacketCodec::EncodeFrame(server, main, sub, body, 0);
            ASSERT_EQ(wire, refServer.Send(0, main, sub, body, false, 0)) << "step " << step;
            // The reference client deciphers each server frame too, which keeps its receive chain
            // in step and gives a second reading of the body behind the 12 header bytes.
            const Bytes plain = refClient.Receive(wire);
            const DecodedPacket got = PacketCodec::Decode(client, wire);
            ASSERT_EQ(got.MainCmd(), main);
            ASSERT_EQ(got.SubCmd(), sub);
            ASSERT_EQ(got.body, body) << "step " << step;
            ASSERT_EQ(Bytes(plain.begin() + 12, plain.end()), body);
        }
    }
    // Each direction keeps its own offset, so one side's send offset must have ended where the
    // other side's receive offset did.
    EXPECT_EQ(client.SendRound(), server.RecvRound());
    EXPECT_EQ(client.RecvRound(), server.SendRound());
}

INSTANTIATE_TEST_SUITE_P(Profiles, CipherExchange, ::testing::Values(0, 1));

// sent is the 12-byte header plus the body, plus 4 for the key in a first packet: 3 bytes give 12
// + 4 + 3 = 19. Padding to a full word is not sent, so the size need not be a multiple of 4.
struct SizeCase {
    std::size_t bodySize;
    bool first;
    std::size_t sent;
};

class FirstAndLaterPackets : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FirstAndLaterPackets, SizeCheckCodeKeyAndOffsets) {
    const SizeCase c = GetParam();
    const auto profile = test::DefaultProfile();
    Encrypt client(profile, [] { return kSeed; });
    ServerEncrypt server(profile);
    // Counts the bytes that pass through the byte map: the 4 command bytes and the body, but not
    // the inserted key.
    std::size_t mapped = 0;
    // For a later packet, a warm-up goes first and takes the key with it. The server decodes it so
    // that both ends have advanced by the same 4 + 5 = 9 mapped bytes.
    if (!c.first) {
        const Bytes warmUp(5, 0x33);
        PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 2, warmUp, 0));
        mapped += 4 + warmUp.size();
    }
    const Bytes body(c.bodySize, 0xA5);
    const Bytes wire = PacketCodec::EncodeFrame(client, 0x0102, 0x0304, body, 0);
    // For the 8180-byte case this gives 9 + 8184 = 8193 mapped bytes. Three times that is 24579,
    // which leaves an offset of 3 in the 8-bit counter.
    mapped += 4 + body.size();

    ASSERT_EQ(wire.size(), c.sent);
    EXPECT_EQ(byteorder::LoadLe<std::uint16_t>(wire.data() + 2), wire.size()) << "wPacketSize";
    EXPECT_EQ(wire[0], 0) << "cbVersion";
    EXPECT_EQ(byteorder::LoadLe<std::uint32_t>(wire.data() + 4), 0u) << "dwReserved";
    // The 8-bit sum of the plain command and body plus cbCheckCode is zero.
    unsigned sum = wire[1] + 0x01 + 0x02 + 0x03 + 0x04;
    for (const std::uint8_t b : body) {
        sum += b;
    }
    // The command bytes add up to 10, so with an empty body cbCheckCode has to be 246 to reach
    // 256.
    EXPECT_EQ(sum % 256, 0u);
    if (c.first) {
        // The key follows the 12-byte header unenciphered, since the server cannot know it before
        // reading it. The client's receive key takes the same value once this packet is sent.
        EXPECT_EQ(byteorder::LoadLe<std::uint32_t>(wire.data() + 12), ExpectedFirstKey(*profile, kSeed));
        EXPECT_EQ(client.RecvXorKey(), ExpectedFirstKey(*profile, kSeed));
    }
    // Each mapped byte moves the send offset by 3, across packets.
    EXPECT_EQ(client.SendRound(), static_cast<std::uint8_t>(3 * mapped));

    const DecodedPacket got = PacketCodec::Decode(server, wire);
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(got.MainCmd(), 0x0102);
    EXPECT_EQ(got.SubCmd(), 0x0304);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstAndLaterPackets,
                         ::testing::Values(SizeCase{0, true, 16}, SizeCase{0, false, 12},
                                           SizeCase{1, true, 17}, SizeCase{1, false, 13},
                                           SizeCase{3, true, 19}, SizeCase{8164, true, 8180},
                                           SizeCase{8180, false, 8192}));

class PadReconstruction : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PadReconstruction, MissingBytesAreRebuiltFromTheReceiveKey) {
    const std::size_t bodySize = GetParam();
    // Bytes needed to fill the last 4-byte word. Body size 1 gives 13 % 4 = 1 and so 3 missing;
    // body size 4 gives 16 % 4 = 0, and the outer remainder turns 4 into 0.
    const std::size_t missing = (4 - (12 + bodySize) % 4) % 4;
    const auto profile = test::ShuffledProfile(3);
    Encrypt client(profile, [] { return kSeed; });
    ServerEncrypt server(profile);
    PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 1, {}, 0));

    const Bytes body(bodySize, 0x5A);
    const Bytes wire = PacketCodec::EncodeFrame(server, 7, 8, body, 0);
    ASSERT_EQ(wire.size(), 12 + bodySize);
    Bytes buffer(wire);
    // CrevasseBuffer writes the rebuilt pad behind the packet, so the buffer must reach past the
    // size passed to it. The 0xEE filling shows whether it wrote beyond that last word.
    buffer.resize(wire.size() + 8, 0xEE);
    const std::uint32_t keyBefore = client.RecvXorKey();
    client.CrevasseBuffer(buffer, static_cast<std::uint16_t>(wire.size()));
    EXPECT_EQ(Bytes(buffer.begin() + 12, buffer.begin() + 12 + bodySize), body);
    // The sender's zero pad deciphers back to zero; nothing past the last word is touched.
    for (std::size_t i = 0; i < missing; ++i) {
        EXPECT_EQ(buffer[wire.size() + i], 0) << "pad byte " << i;
    }
    EXPECT_EQ(buffer[wire.size() + missing], 0xEE);
    EXPECT_NE(client.RecvXorKey(), keyBefore);

    // A wrong pad would derive a wrong key and spoil the next packet.
    const Bytes next(9, 0x11);
    EXPECT_EQ(PacketCodec::Decode(client, PacketCodec::EncodeFrame(server, 9, 9, next, 0)).body, next);
}

// Bodies 1, 2, 3 leave 3, 2, 1 bytes of the last word unsent; 4 leaves none.
INSTANTIATE_TEST_SUITE_P(Missing, PadReconstruction, ::testing::Values(1, 2, 3, 4));

TEST(Cipher, PacketBeforeTheFirstSendUsesTheInitialKeyAndChainsStayInStep) {
    const auto profile = test::DefaultProfile();
    Encrypt client(profile, [] { return kSeed; });
    ServerEncrypt server(profile);
    const Bytes greeting{1, 2, 3, 4, 5, 6, 7};
    // The server greets before it has a client key, so both ends must use the profile's initial
    // key for this packet.
    EXPECT_FALSE(server.HasClientKey());
    EXPECT_EQ(PacketCodec::Decode(client, PacketCodec::EncodeFrame(server, 3, 4, greeting, 0)).body,
              greeting);

    const Bytes login(33, 0x42);
    // This is the client's first send, so it brings the new key. The answer below then shows that
    // the server's sending and the client's receiving side both moved to it.
    EXPECT_EQ(PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 1, login, 0)).body, login);
    EXPECT_TRUE(server.HasClientKey());
    const Bytes answer(21, 0x24);
    EXPECT_EQ(PacketCodec::Decode(client, PacketCodec::EncodeFrame(server, 1, 2, answer, 0)).body, answer);
}

TEST(Cipher, ServerRefusesAFirstPacketWithoutRoomForTheKey) {
    ServerEncrypt server(test::DefaultProfile());
    Bytes packet(12, 0);
    // Announces the true length of 12, so the size checks pass and the lack of the 4 key bytes is
    // what gets reported.
    packet[2] = 12;
    try {
        PacketCodec::Decode(server, packet);
        FAIL() << "expected a protocol error";
    } catch (const ProtocolError& error) {
        EXPECT_EQ(error.Kind(), ProtocolErrorKind::MissingKey);
    }
}

TEST(Cipher, SendingAndReceivingOnOneConnectionRunOnTwoThreads) {
    const auto profile = test::DefaultProfile();
    Encrypt client(profile);
    ServerEncrypt server(profile);
    // The first send also sets the client's receive key, so it has to be finished before the two
    // directions run at the same time.
    PacketCodec::Decode(server, PacketCodec::EncodeFrame(client, 1, 1, {}, 0));

    constexpr int kPackets = 300;
    // The server's packets are made beforehand, which leaves the client as the one cipher object
    // used by both threads.
    std::vector<Bytes> toClient;
    for (int i = 0; i < kPackets; ++i) {
        toClient.push_back(
            PacketCodec::EncodeFrame(server, 2, static_cast<std::uint16_t>(i), Bytes(i % 50, 9), 0));
    }
    std::vector<Bytes> toServer(kPackets);
    // The vector already has its full size, so the thread assigns to existing slots and causes no
    // reallocation. The main thread reads them after the join.
    std::thread sender([&] {
        for (int i = 0; i < kPackets; ++i) {
            toServer[i] =
                PacketCodec::EncodeFrame(client, 3, static_cast<std::uint16_t>(i), Bytes(i % 70, 4), 0);
        }
    });
    int received = 0;
    for (int i = 0; i < kPackets; ++i) {
        const DecodedPacket got = PacketCodec::Decode(client, toClient[i]);
        // Counts matches instead of asserting: a failed ASSERT would return while the thread is
        // still joinable, and its destructor would then terminate the program.
        received += got.SubCmd() == i && got.body == Bytes(i % 50, 9);
    }
    sender.join();
    EXPECT_EQ(received, kPackets);
    // The packets are decoded in the order they were enciphered, because each one moves the chain
    // that the next depends on.
    for (int i = 0; i < kPackets; ++i) {
        const DecodedPacket got = PacketCodec::Decode(server, toServer[i]);
        ASSERT_EQ(got.SubCmd(), i);
        ASSERT_EQ(got.body, Bytes(i % 70, 4));
    }
}

struct Md5Case {
    const char* text;
    const char* digest;
};

class Md5Encrypt : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Encrypt, DigestOfTheUtf16BytesInA33ByteBlock) {
    EXPECT_EQ(Encrypt::MD5Encrypt(GetParam().text), GetParam().digest);
}

// Digests computed independently (Python hashlib over the zero-filled 33-byte block).
INSTANTIATE_TEST_SUITE_P(Texts, Md5Encrypt,
                         ::testing::Values(Md5Case{"abc", "d03bc0911f8c389c51b2f177e5060a8f"},
                                           Md5Case{"", "099a150e83972a433492a59c2fbe98e0"},
                                           Md5Case{"0123456789abcdef", "84135758973b9b17f5ddc3e62ae6bad9"},
                                           Md5Case{"\xE5\xAF\x86\xE7\xA0\x81",
                                                   "79f086592a90e803d6335a7f9620ef44"}));

// Seventeen characters need 34 bytes in UTF-16, one more than the block holds. The
// sixteen-character case above takes 32 and still fits.
TEST(Md5EncryptLimit, TextOfSeventeenCharactersFails) {
    EXPECT_THROW(Encrypt::MD5Encrypt("0123456789abcdefg"), std::invalid_argument);
}

} // namespace
} // namespace hall
