/*
 * Checks that the MD5 helpers agree with known digests and with each other: three functions for
 * text, one for files and an incremental stream. The file and stream results for a large input are
 * compared with the text digest of the same bytes.
 */
#include "engine/Md5.h"

#include "core/Util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct DigestCase {
    const char* text;
    const char* digest;
};

class Md5Family : public testing::TestWithParam<DigestCase> {};

TEST_P(Md5Family, AllTextDigestsAgreeWithTheKnownValue) {
    const DigestCase& c = GetParam();
    EXPECT_EQ(hall::Util::md5(c.text), c.digest);
    EXPECT_EQ(hall::Util::HashToMD5Hex(c.text), c.digest);
    // GetMd5String differs from the other two on empty text: it returns an empty string and not
    // the digest of zero bytes.
    if (*c.text)
        EXPECT_EQ(hall::Util::GetMd5String(c.text), c.digest);
    else
        EXPECT_EQ(hall::Util::GetMd5String(c.text), "");
}

// RFC 1321 test suite, plus UTF-8 text.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Family,
    testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                    DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                    DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                    DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                    DigestCase{
                        "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                        "57edf4a22be3c955ac49da2e2107b67a"},
                    DigestCase{"开始", "a3e3b88377c8a2f34e0f9ef6e67dbe62"}));

TEST(Md5File, AgreesWithTheTextDigestAndStreamsLargeFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("hall-md5-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // With the tail this makes 200,004 bytes, or 3125 MD5 blocks of 64 bytes and 4 bytes more, so
    // a partial last block is hashed as well.
    std::string big(200000, 'x');
    big += "tail";
    {
        // Each temporary stream is closed at the end of its statement, so the data is written out
        // before md5file opens the file.
        std::ofstream(dir / "small.txt", std::ios::binary) << "message digest";
        std::ofstream(dir / "big.bin", std::ios::binary) << big;
    }
    EXPECT_EQ(hall::Util::md5file((dir / "small.txt").string()), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(hall::Util::md5file((dir / "big.bin").string()), hall::Util::md5(big));
    engine::Md5Stream stream;
    // 70,000 bytes are 1093 blocks and 48 bytes. The second Update therefore starts inside a
    // block, and the stream has to carry the remainder over.
    stream.Update(big.substr(0, 70000));
    stream.Update(big.substr(70000));
    EXPECT_EQ(stream.HexDigest(), hall::Util::md5(big));
    EXPECT_THROW(hall::Util::md5file((dir / "missing").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

} // namespace
