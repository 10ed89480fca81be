// Input: two bytes choosing an inflate limit (and the record a packet of it is read as), then the
// flagged body.

#include "FuzzTargets.h"
#include "gamenet/Compress.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ProtocolError.h"

namespace hall::fuzz {

int Inflate(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::size_t limit = std::size_t{in.Word()} * 64;
    const std::span<const std::uint8_t> body(in.Here(), in.Left());
    try {
        const std::vector<std::uint8_t> out = Compress::DecompressBytes(body, limit);
        Require(out.size() <= limit, "inflated within the limit");
        if (out.size() <= 65536) {
            Require(Compress::DecompressBytes(Compress::CompressBytes(out), limit) == out,
                    "deflate round trip");
        }
    } catch (const InflateError& error) {
        if (error.TooLarge()) {
            // Under the codec's larger limit the same stream inflates to more than ours, or fails.
            if (body.size() <= PacketCodec::kMaxWireBody) {
                try {
                    Require(PacketCodec::InflateBody(body).size() > limit,
                            "too large means larger than the limit");
                } catch (const ProtocolError&) {
                }
            }
        }
    }
    // What a packet can carry: at most kMaxWireBody bytes, within the codec's 4 MiB limit.
    if (body.size() <= PacketCodec::kMaxWireBody) {
        try {
            Require(PacketCodec::InflateBody(body).size() <= PacketCodec::kMaxInflatedBody, "codec limit");
        } catch (const ProtocolError&) {
        }
        // The limit's word doubles as the command that selects the record reader.
        DeliverFlaggedBody(static_cast<std::uint16_t>(limit / 64), body.data(), body.size());
    }
    return 0;
}

} // namespace hall::fuzz
