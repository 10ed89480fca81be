/*
 * Builds small media files in memory, byte by byte, so that the asset tests need no files on disk.
 * Images are painted by Picture() and encoded by the engine's own Texture2D, while WAV and Ogg
 * Vorbis are written by hand with the little-endian Put helpers. For Ogg, MakeSilentOgg() composes
 * the packets, using BitWriter for the bit-packed setup header, and AppendPage() wraps them in
 * pages with a checksum.
 */
#include "AssetFixtures.h"

#include "engine/assets/Texture2D.h"

#include <cstring>
#include <memory>

namespace assettest {

namespace {

// The colours wrap at 256, so x = 16 has the same red as x = 0; pictures up to 16 pixels a side
// keep their columns and rows distinct.
std::unique_ptr<engine::Texture2D> Picture(int width, int height) {
    auto texture = std::make_unique<engine::Texture2D>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texture->SetPixel(x, y,
                              {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 7, 255});
    return texture;
}

// Lowest byte first: 0x1234 becomes 34 12 00 00.
void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutText(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// Vorbis packs its setup header least significant bit first.
struct BitWriter {
    Bytes bytes;
    // Next free bit of the last byte; 0 means that the next bit opens a new byte. Put(0, 1)
    // followed by Put(7, 4) leaves one byte, 0x0E, and bit at 5.
    int bit = 0;
    void Put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (bit == 0)
                bytes.push_back(0);
            if ((value >> i) & 1u)
                bytes.back() |= static_cast<std::uint8_t>(1u << bit);
            bit = (bit + 1) % 8;
        }
    }
    void PutText(const char* text) {
        for (const char* p = text; *p; ++p)
            Put(static_cast<std::uint8_t>(*p), 8);
    }
};

// The Ogg checksum takes the highest bit first, starts at 0 and has no final inversion, so the
// CRC-32 used by zip and PNG can't stand in for it.
std::uint32_t OggCrc(const Bytes& page) {
    std::uint32_t crc = 0;
    for (std::uint8_t b : page) {
        crc ^= static_cast<std::uint32_t>(b) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void AppendPage(Bytes& out, std::uint8_t flags, std::uint64_t granule, std::uint32_t sequence,
                const std::vector<Bytes>& packets) {
    Bytes page;
    PutText(page, "OggS");
    page.push_back(0);
    page.push_back(flags);
    Put32(page, static_cast<std::uint32_t>(granule));
    Put32(page, static_cast<std::uint32_t>(granule >> 32));
    Put32(page, 0x1234); // stream serial
    Put32(page, sequence);
    Put32(page, 0); // CRC, filled below
    // A packet's length is a run of 255s closed by a smaller value: 256 gives 255, 1, and exactly
    // 255 gives 255, 0. Without that closing 0 the packet would run on into the next. The number
    // of values is stored in one byte, so a page holds at most 255 of them.
    Bytes lacing;
    for (const Bytes& p : packets) {
        std::size_t left = p.size();
        while (left >= 255) {
            lacing.push_back(255);
            left -= 255;
        }
        lacing.push_back(static_cast<std::uint8_t>(left));
    }
    page.push_back(static_cast<std::uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    for (const Bytes& p : packets)
        page.insert(page.end(), p.begin(), p.end());
    // Must be computed while the CRC field is still zero. The field is at offset 22: 4 bytes of
    // signature, 2 of version and flags, 8 of granule, 4 of serial and 4 of sequence.
    std::uint32_t crc = OggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    out.insert(out.end(), page.begin(), page.end());
}

} // namespace

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes MakePng(int width, int height) {
    return Picture(width, height)->EncodeToPNG();
}
Bytes MakeJpeg(int width, int height) {
    return Picture(width, height)->EncodeToJPG(95);
}

Bytes MakeWav(int channels, int frequency, int bits, const std::vector<int>& samples) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * bits / 8);
    Bytes out;
    PutText(out, "RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVEfmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(frequency));
    Put32(out, static_cast<std::uint32_t>(frequency * channels * bits / 8));
    Put16(out, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(out, static_cast<std::uint16_t>(bits));
    PutText(out, "data");
    Put32(out, dataBytes);
    for (int s : samples) {
        if (bits == 8)
            out.push_back(static_cast<std::uint8_t>(s));
        else
            Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    }
    return out;
}

// Needs at least one audio packet, since the last page's position is worked out from audioPackets
// - 1.
Bytes MakeSilentOgg(int channels, int frequency, int audioPackets) {
    Bytes ident;
    ident.push_back(1);
    PutText(ident, "vorbis");
    Put32(ident, 0);
    ident.push_back(static_cast<std::uint8_t>(channels));
    Put32(ident, static_cast<std::uint32_t>(frequency));
    Put32(ident, 0);
    Put32(ident, 0);
    Put32(ident, 0);
    ident.push_back((8 << 4) | 8); // both block sizes 256
    ident.push_back(1);

    Bytes comment;
    comment.push_back(3);
    PutText(comment, "vorbis");
    Put32(comment, 0);
    Put32(comment, 0);
    comment.push_back(1);

    // The least setup that decodes: one two-entry codebook, a floor 1 without partitions, an empty
    // residue, one mapping and one short-block mode. Every audio packet then marks its channels unused.
    BitWriter setup;
    setup.Put(5, 8);
    setup.PutText("vorbis");
    // Counts in this header are mostly stored less one, so 0 stands for one; dimensions and
    // entries below are stored as they are. The order and widths of these calls are the format
    // itself, and a change to one shifts all bits after it.
    setup.Put(0, 8); // one codebook
    setup.Put(0x564342, 24);
    setup.Put(1, 16); // dimensions
    setup.Put(2, 24); // entries
    setup.Put(0, 1);  // not ordered
    setup.Put(0, 1);  // not sparse
    setup.Put(0, 5);  // length 1
    setup.Put(0, 5);  // length 1
    setup.Put(0, 4);  // no lookup
    setup.Put(0, 6);  // one time transform
    setup.Put(0, 16);
    setup.Put(0, 6);  // one floor
    setup.Put(1, 16); // floor type 1
    setup.Put(0, 5);  // no partitions
    setup.Put(1, 2);  // multiplier 2
    setup.Put(7, 4);  // range bits
    setup.Put(0, 6);  // one residue
    setup.Put(0, 16); // residue type 0
    setup.Put(0, 24); // begin
    setup.Put(0, 24); // end
    setup.Put(0, 24); // partition size 1
    setup.Put(0, 6);  // one classification
    setup.Put(0, 8);  // class book 0
    setup.Put(0, 3);  // no cascade
    setup.Put(0, 1);
    setup.Put(0, 6);  // one mapping
    setup.Put(0, 16); // mapping type 0
    setup.Put(0, 1);  // one submap
    setup.Put(0, 1);  // no coupling
    setup.Put(0, 2);  // reserved
    setup.Put(0, 8);  // submap time
    setup.Put(0, 8);  // submap floor
    setup.Put(0, 8);  // submap residue
    setup.Put(0, 6);  // one mode
    setup.Put(0, 1);  // short block
    setup.Put(0, 16);
    setup.Put(0, 16);
    setup.Put(0, 8); // mapping 0
    setup.Put(1, 1); // framing

    // In the zero byte the first bit marks an audio packet and the next ones say, channel by
    // channel, that there is no floor, which decodes as silence.
    std::vector<Bytes> audio(static_cast<std::size_t>(audioPackets), Bytes{0});
    Bytes out;
    // Vorbis wants the identification header alone on the first page and the audio to start on a
    // fresh one. Flag 0x02 opens the stream and 0x04 ends it.
    AppendPage(out, 0x02, 0, 0, {ident});
    AppendPage(out, 0x00, 0, 1, {comment, setup.bytes});
    // The first block yields no output, since samples come from overlapping two blocks: 10 packets
    // give 9 * 128 = 1152 frames.
    AppendPage(out, 0x04, static_cast<std::uint64_t>(audioPackets - 1) * 128, 2, audio);
    return out;
}

} // namespace assettest
