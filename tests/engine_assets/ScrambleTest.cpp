/*
 * Pins down the scrambling of bundle files: a XOR with a one-byte key that spares the last byte,
 * so applying it twice restores the file. Empty input is an error that names the bundle.
 */
#include "BundleTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleScramble.h"

#include <gtest/gtest.h>

using namespace assettest;

TEST(BundleScramble, EveryByteButTheLastIsXoredWithTheKey) {
    Bytes original = EveryKindBundle();
    Bytes file = original;
    engine::ScrambleBundleBytes(file, 0x5C);
    ASSERT_EQ(file.size(), original.size());
    // Writing i + 1 < size leaves out the last byte without subtracting from an unsigned size. As
    // an example, a leading 'P' (0x50) becomes 0x50 ^ 0x5C = 0x0C.
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        ASSERT_EQ(file[i], original[i] ^ 0x5C) << "byte " << i;
    EXPECT_EQ(file.back(), original.back());
    EXPECT_THROW(engine::AssetBundle::LoadFromMemory(file, "hall.assetbundle"), engine::AssetError)
        << "a scrambled file is no zip archive";
    EXPECT_EQ(engine::UnscrambledCopy(file, 0x5C), original);
}

// The only byte is also the last one, so it stays 0x42; with the XOR it would be 0xBD.
TEST(BundleScramble, OneByteFileIsLeftAsIs) {
    Bytes one{0x42};
    engine::UnscrambleBundleBytes(one, 0xFF);
    EXPECT_EQ(one, Bytes{0x42});
}

TEST(BundleScramble, EmptyFileIsRefusedWithTheBundleName) {
    Bytes empty;
    try {
        engine::UnscrambleBundleBytes(empty, 0xA7, "hall.assetbundle");
        FAIL() << "an empty file must be refused";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("'hall.assetbundle'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("empty"), std::string::npos) << e.what();
    }
    EXPECT_THROW(engine::AssetBundle::LoadFromMemory({}, "hall.assetbundle"), engine::AssetError);
}
