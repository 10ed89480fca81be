// Compress: the zlib wrapper on the wire, the inflate limit, and the stream copy.

#include "gamenet/Compress.h"

#include <gtest/gtest.h>
#include <sstream>
#include <zlib.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Compress, OutputIsAZlibStreamThatPlainZlibReads) {
    Bytes text(20000);
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<std::uint8_t>("hall packet body "[i % 17]);
    }
    const Bytes z = Compress::CompressBytes(text);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x78) << "zlib header, window bits 15";
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
    Bytes back(text.size());
    uLongf size = back.size();
    ASSERT_EQ(uncompress(back.data(), &size, z.data(), z.size()), Z_OK);
    EXPECT_EQ(back, text);
    EXPECT_EQ(Compress::DecompressBytes(z), text);
}

TEST(Compress, EmptyInputRoundTrips) {
    const Bytes z = Compress::CompressBytes({});
    EXPECT_FALSE(z.empty());
    EXPECT_TRUE(Compress::DecompressBytes(z).empty());
}

TEST(Compress, LimitIsExactAndMarksTooLarge) {
    const Bytes zeros(10000, 0);
    const Bytes z = Compress::CompressBytes(zeros);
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
        Compress::DecompressBytes(z, 10000);
        FAIL() << "expected InflateError";
    } catch (const InflateError& error) {
        EXPECT_FALSE(error.TooLarge());
    }
}

TEST(Compress, CopyStreamCopiesEverythingInChunks) {
    std::string data(4999, 'x');
    data[1999] = 'y';
    std::istringstream in(data);
    std::ostringstream out;
    Compress::CopyStream(in, out);
    EXPECT_EQ(out.str(), data);
}

} // namespace
} // namespace hall
