// Compress: the zlib wrapper on the wire, the inflate limit, and the stream copy.

#include "gamenet/Compress.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <zlib.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Compress, OutputIsAZlibStreamThatPlainZlibReads) {
    Bytes text(20000);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The text has 17 characters, so the index does not reach its terminating zero.
        text[i] = static_cast<std::uint8_t>("hall packet body "[i % 17]);
    }
    const Bytes z = Compress::CompressBytes(text);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x78) << "zlib header, window bits 15";
    // The zlib format requires the first two bytes, read as a big-endian number, to be a multiple
    // of 31: 0x78 0x9C would be 30876 = 31 * 996.
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
    Bytes back(text.size());
    uLongf size = back.size();
    ASSERT_EQ(uncompress(back.data(), &size, z.data(), z.size()), Z_OK);
    EXPECT_EQ(back, text);
    EXPECT_EQ(Compress::DecompressBytes(z), text);
}

/// Bodies as the protocol carries them: record-like (small numbers, repeated text) and random.
Bytes Body(std::size_t size, bool random) {
    // The seed depends on size and kind, so each body is the same on every run and the two kinds
    // draw from different sequences.
    std::mt19937 rng(static_cast<unsigned>(size * 2 + (random ? 1 : 0)));
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) {
        // In the record-like form each group of 16 starts with four bytes from 0 to 7, followed by
        // letters of a 12-character text.
        body[i] = random ? static_cast<std::uint8_t>(rng())
                         : static_cast<std::uint8_t>(i % 16 < 4 ? rng() % 8 : "player name "[i % 12]);
    }
    return body;
}

// Crosses our code with plain zlib in both directions, because a round trip through our own pair
// would not show an error that both halves share.
TEST(Compress, OurStreamsInflateWithZlibAndZlibStreamsInflateWithUs) {
    for (bool random : {false, true}) {
        for (std::size_t size : {1024u, 1025u, 2000u, 4096u, 8180u, 8192u}) {
            SCOPED_TRACE((random ? "random " : "record-like ") + std::to_string(size));
            const Bytes body = Body(size, random);

            const Bytes ours = Compress::CompressBytes(body);
            Bytes back(size);
            uLongf backSize = back.size();
            ASSERT_EQ(uncompress(back.data(), &backSize, ours.data(), ours.size()), Z_OK);
            EXPECT_EQ(backSize, size);
            EXPECT_EQ(back, body);

            for (int level : {Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION}) {
                // compressBound gives the worst-case size, so even random data fits; compress2
                // then sets the real length, and the rest is cut off before decoding.
                Bytes theirs(compressBound(body.size()));
                uLongf theirsSize = theirs.size();
                ASSERT_EQ(compress2(theirs.data(), &theirsSize, body.data(), body.size(), level), Z_OK);
                theirs.resize(theirsSize);
                EXPECT_EQ(Compress::DecompressBytes(theirs), body) << "zlib level " << level;
            }
        }
    }
}

TEST(Compress, ZlibStreamsInFlushedBlocksInflate) {
    // A streaming deflater (one block per flush) writes what a single call never does.
    const Bytes body = Body(6000, false);
    // Zero-initialising matters because deflateInit reads the allocator fields, and null there
    // selects zlib's own allocator.
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    Bytes out(16384);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        zs.next_in = const_cast<Bytef*>(body.data() + at);
        zs.avail_in = 1000;
        // The five pieces from 0 to 4000 end in a sync flush and return Z_OK. At 5000 the sum
        // reaches 6000, so the last piece finishes the stream and returns Z_STREAM_END.
        ASSERT_EQ(deflate(&zs, at + 1000 < body.size() ? Z_SYNC_FLUSH : Z_FINISH),
                  at + 1000 < body.size() ? Z_OK : Z_STREAM_END);
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    EXPECT_EQ(Compress::DecompressBytes(out), body);
}

TEST(Compress, DamagedStreamsAreRefusedNotTooLarge) {
    const Bytes good = Compress::CompressBytes(Body(3000, false));
    struct Case {
        const char* what;
        Bytes stream;
    };
    Bytes badChecksum = good;
    // The stream ends with its checksum, so flipping a bit here leaves the compressed data whole
    // and only the final comparison can fail.
    badChecksum.back() ^= 1;
    Bytes trailing(good.size() + 1, 0); // the stream and one byte after it
    std::copy(good.begin(), good.end(), trailing.begin());
    // Cuts the two header bytes and the four checksum bytes, which leaves bare deflate data.
    Bytes rawDeflate(good.begin() + 2, good.end() - 4); // no zlib wrapper
    for (const Case& c :
         {Case{"empty", {}}, Case{"checksum", badChecksum}, Case{"trailing byte", trailing},
          Case{"no wrapper", rawDeflate}, Case{"cut", Bytes(good.begin(), good.begin() + 100)}}) {
        try {
            Compress::DecompressBytes(c.stream);
            ADD_FAILURE() << c.what << ": inflated";
        } catch (const InflateError& error) {
            // TooLarge tells an exceeded limit from damaged data, so it must stay false for all
            // five streams.
            EXPECT_FALSE(error.TooLarge()) << c.what;
        }
    }
}

TEST(Compress, EmptyInputRoundTrips) {
    const Bytes z = Compress::CompressBytes({});
    // Even an empty input yields a zlib header and checksum, which the decoder needs to accept it.
    EXPECT_FALSE(z.empty());
    EXPECT_TRUE(Compress::DecompressBytes(z).empty());
}

TEST(Compress, LimitIsExactAndMarksTooLarge) {
    const Bytes zeros(10000, 0);
    const Bytes z = Compress::CompressBytes(zeros);
    // The limit is inclusive: 10000 bytes pass at 10000, and the same stream fails at 9999.
    EXPECT_EQ(Compress::DecompressBytes(z, 10000), zeros);
    try {
        Compress::DecompressBytes(z, 9999);
        FAIL() << "expected InflateError";
    } catch (const InflateError& error) {
        EXPECT_TRUE(error.TooLarge());
    }
}

TEST(Compress, TruncatedStreamAtTheLimitIsNotCalledTooLarge) {
    Bytes z = Compress::CompressBytes(Bytes(10000, 0));
    z.resize(z.size() - 4); // drop the checksum
    try {
        // All 10000 bytes come out and fill the limit exactly, yet the stream has no proper end.
        // That is damage and not excess output, so a full buffer alone must not count as too
        // large.
        Compress::DecompressBytes(z, 10000);
        FAIL() << "expected InflateError";
    } catch (const InflateError& error) {
        EXPECT_FALSE(error.TooLarge());
    }
}

TEST(Compress, CopyStreamCopiesEverythingInChunks) {
    std::string data(4999, 'x');
    // The one different letter would expose pieces written in the wrong order, which a run of
    // equal letters would hide.
    data[1999] = 'y';
    std::istringstream in(data);
    std::ostringstream out;
    Compress::CopyStream(in, out);
    EXPECT_EQ(out.str(), data);
}

} // namespace
} // namespace hall
