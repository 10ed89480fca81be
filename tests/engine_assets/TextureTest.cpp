/*
 * Checks decoding and encoding of images against the pattern MakePng and MakeJpeg draw: red is x *
 * 16, green is y * 16. PNG must match exactly, JPEG only nearly. Unequal width and height in the
 * PNG case expose swapped axes.
 */
#include "AssetFixtures.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/Texture2D.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace assettest;

TEST(Texture2D, PngRoundTripKeepsEveryPixel) {
    auto texture = engine::Texture2D::Decode(MakePng(5, 3), "logo");
    ASSERT_EQ(texture->Width(), 5);
    ASSERT_EQ(texture->Height(), 3);
    EXPECT_EQ(texture->Name(), "logo");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            auto px = texture->GetPixel(x, y);
            EXPECT_EQ(px[0], x * 16);
            EXPECT_EQ(px[1], y * 16);
            EXPECT_EQ(px[2], 7);
            EXPECT_EQ(px[3], 255);
        }
    // PNG is lossless, so encoding and decoding again must give identical pixels.
    auto again = engine::Texture2D::Decode(texture->EncodeToPNG(), "again");
    EXPECT_EQ(again->Pixels(), texture->Pixels());
}

TEST(Texture2D, JpegDecodesCloseToTheOriginal) {
    auto texture = engine::Texture2D::Decode(MakeJpeg(16, 16), "photo");
    ASSERT_EQ(texture->Width(), 16);
    auto px = texture->GetPixel(10, 4);
    // Column 10 gives red 160 and row 4 gives green 64; the margin of 12 allows for JPEG's loss.
    // Alpha is exact because JPEG stores none.
    EXPECT_NEAR(px[0], 160, 12);
    EXPECT_NEAR(px[1], 64, 12);
    EXPECT_EQ(px[3], 255);
}

TEST(Texture2D, RefusesCorruptImagesAndKeepsContentOnFailedLoad) {
    Bytes png = MakePng(4, 4);
    png.resize(png.size() / 2);
    EXPECT_THROW(engine::Texture2D::Decode(png, "x"), engine::AssetError);
    EXPECT_THROW(engine::Texture2D::Decode(ToBytes("GIF89a...."), "x"), engine::AssetError);
    engine::Texture2D texture(2, 2);
    texture.SetPixel(1, 1, {1, 2, 3, 4});
    // Unlike Decode, LoadImage reports bad data by returning false, and the pixel set above must
    // survive that.
    EXPECT_FALSE(texture.LoadImage(png));
    EXPECT_EQ(texture.GetPixel(1, 1)[3], 4);
    EXPECT_TRUE(texture.LoadImage(MakePng(3, 1)));
    EXPECT_EQ(texture.Width(), 3);
}
