// Input: a mode byte, then either a byte stream of packets to decode or a script of packets to round
// trip. Every decoded body goes on to the record reader its command selects, as a client reads it.
// The profile is built in code: the fuzzer needs no files, and the cipher's logic does not depend on
// the constants.

#include "FuzzTargets.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerEncrypt.h"

#include <memory>
#include <numeric>

namespace hall::fuzz {
namespace {

std::shared_ptr<const CipherProfile> FuzzProfile() {
    static const auto profile = [] {
        CipherProfile::ByteMap map{};
        for (int i = 0; i < 256; ++i) {
            map[i] = static_cast<std::uint8_t>(i * 167 + 13); // 167 is odd: a permutation
        }
        return std::make_shared<const CipherProfile>(
            CipherProfile::FromValues(0x2F6B9A31u, 0xA55A3CC3u, 0x000343FDu, 0x00269EC3u, map));
    }();
    return profile;
}

/// What the client does next with a body: the record reader the command selects reads it.
void ReadRecords(const DecodedPacket& got) {
    std::vector<std::uint8_t> input;
    input.reserve(got.body.size() + 1);
    input.push_back(static_cast<std::uint8_t>(got.MainCmd() * 31 + got.SubCmd()));
    input.insert(input.end(), got.body.begin(), got.body.end());
    Records(input.data(), input.size());
}

void DecodeStream(PacketCipher& cipher, Input& in) {
    PacketStream stream;
    stream.Append({in.Here(), in.Left()});
    try {
        while (auto packet = stream.Next()) {
            const DecodedPacket got = PacketCodec::Decode(cipher, *packet);
            Require(got.body.size() <= PacketCodec::kMaxInflatedBody, "inflated body within the limit");
            Require(got.head.CmdInfo.cbVersion != 0 || got.body.size() + 12 <= packet->size(),
                    "plain body within its packet");
            ReadRecords(got);
        }
    } catch (const ProtocolError&) {
        // Refused input is the expected outcome for most of it.
    }
}

void RoundTrips(Input& in) {
    const auto profile = FuzzProfile();
    const std::uint32_t seed = in.Word();
    Encrypt client(profile, [seed] { return seed; });
    ServerEncrypt server(profile);
    bool clientSent = false;
    while (!in.Empty()) {
        const std::uint8_t control = in.Byte();
        const bool fromClient = !clientSent || (control & 1);
        const std::uint16_t main = in.Word();
        const std::uint16_t sub = in.Word();
        // Taken before Left(), which must count the two bytes it reads.
        const std::size_t wanted = std::size_t{in.Word()} % 2048 * ((control >> 1) % 8 + 1);
        const std::size_t length = std::min(wanted, in.Left());
        const std::vector<std::uint8_t> body(in.Here(), in.Here() + length);
        in.Skip(length);
        PacketCipher& sender = fromClient ? static_cast<PacketCipher&>(client) : server;
        PacketCipher& receiver = fromClient ? static_cast<PacketCipher&>(server) : client;
        std::vector<std::uint8_t> wire;
        try {
            wire = PacketCodec::Encode(sender, main, sub, body);
        } catch (const PacketTooLargeError&) {
            continue;
        }
        clientSent = clientSent || fromClient;
        Require(wire.size() <= 8192, "packet within the buffer");
        const DecodedPacket got = PacketCodec::Decode(receiver, wire);
        Require(got.MainCmd() == main && got.SubCmd() == sub, "commands survive the round trip");
        Require(got.body == body, "body survives the round trip");
        Require(got.checkCodeValid, "check code of an encoded packet holds");
        ReadRecords(got);
    }
}

} // namespace

void DeliverFlaggedBody(std::uint16_t sub, const std::uint8_t* wireBody, std::size_t size) {
    const auto profile = FuzzProfile();
    Encrypt client(profile, [] { return 5u; });
    ServerEncrypt server(profile);
    // The client's first packet carries the key; the flagged body comes second.
    PacketCodec::Decode(server, PacketCodec::Encode(client, 1, 1, std::vector<std::uint8_t>(4, 0)));
    const std::vector<std::uint8_t> wire = PacketCodec::EncodeFrame(client, 0, sub, {wireBody, size}, 1);
    try {
        const DecodedPacket got = PacketCodec::Decode(server, wire);
        Require(got.checkCodeValid, "check code of a framed packet holds");
        ReadRecords(got);
    } catch (const ProtocolError&) {
    }
}

int PacketDecode(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const auto profile = FuzzProfile();
    switch (in.Byte() % 4) {
    case 0: {
        Encrypt fresh(profile, [] { return 1u; });
        DecodeStream(fresh, in);
        break;
    }
    case 1: {
        // A running state: the first packet has gone out and one answer has come back.
        Encrypt running(profile, [] { return 77u; });
        ServerEncrypt server(profile);
        PacketCodec::Decode(server, PacketCodec::Encode(running, 1, 2, std::vector<std::uint8_t>(5, 1)));
        PacketCodec::Decode(running, PacketCodec::Encode(server, 3, 4, std::vector<std::uint8_t>(9, 2)));
        DecodeStream(running, in);
        break;
    }
    case 2: {
        ServerEncrypt server(profile);
        DecodeStream(server, in);
        break;
    }
    default:
        RoundTrips(in);
        break;
    }
    return 0;
}

} // namespace hall::fuzz
