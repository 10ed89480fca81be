/*
 * Decodes generated WAV and Ogg data and checks the clip's format, length and sample values, then
 * checks that damaged or unsupported files throw AssetError.
 */
#include "engine/assets/AudioClip.h"

#include "AssetFixtures.h"
#include "engine/assets/AssetKind.h"

#include <gtest/gtest.h>

using namespace assettest;

TEST(AudioClip, DecodesWav16BitStereo) {
    // Four interleaved values in two channels make two samples per channel. Values are divided by
    // 32768, so 16384 gives 0.5 and 32767 falls just short of 1.
    auto clip = engine::AudioClip::Decode(MakeWav(2, 22050, 16, {0, 16384, -32768, 32767}), "beep");
    EXPECT_EQ(clip->Name(), "beep");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 22050);
    EXPECT_EQ(clip->Samples(), 2u);
    EXPECT_FLOAT_EQ(clip->Length(), 2.0f / 22050);
    ASSERT_EQ(clip->Data().size(), 4u);
    EXPECT_FLOAT_EQ(clip->Data()[1], 0.5f);
    EXPECT_FLOAT_EQ(clip->Data()[2], -1.0f);
    EXPECT_NEAR(clip->Data()[3], 1.0f, 1e-4);
}

TEST(AudioClip, DecodesWav8BitMono) {
    // 8-bit samples are unsigned with silence at 128: 192 gives (192 - 128) / 128 = 0.5.
    auto clip = engine::AudioClip::Decode(MakeWav(1, 8000, 8, {128, 0, 192}), "click");
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->Samples(), 3u);
    EXPECT_FLOAT_EQ(clip->Data()[0], 0.0f);
    EXPECT_FLOAT_EQ(clip->Data()[1], -1.0f);
    EXPECT_FLOAT_EQ(clip->Data()[2], 0.5f);
    std::vector<float> tail(2);
    EXPECT_TRUE(clip->GetData(tail, 1));
    EXPECT_FLOAT_EQ(tail[1], 0.5f);
    // Two values from offset 2 would need four samples, and the clip has three.
    EXPECT_FALSE(clip->GetData(tail, 2)); // runs past the end
}

TEST(AudioClip, DecodesOggVorbis) {
    auto clip = engine::AudioClip::Decode(MakeSilentOgg(2, 44100, 10), "music");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 44100);
    EXPECT_EQ(clip->Samples(), 9u * 128);
    EXPECT_FLOAT_EQ(clip->Length(), 9.0f * 128 / 44100);
    for (float v : clip->Data())
        ASSERT_EQ(v, 0.0f);
}

TEST(AudioClip, RefusesBadFiles) {
    Bytes truncatedWav = MakeWav(1, 8000, 16, {1, 2, 3});
    truncatedWav.resize(30); // cut inside the format chunk
    Bytes badOgg = MakeSilentOgg(1, 8000, 4);
    // The page header takes 28 bytes and the packet type one more, so offset 30 is the signature's
    // second letter.
    badOgg[30] ^= 0xFF; // the "vorbis" signature of the identification header
    Bytes wav24 = MakeWav(1, 8000, 16, {1});
    wav24[20] = 2; // encoding 2 (ADPCM)
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"not audio", ToBytes("hello there")},
        {"truncated wav", truncatedWav},
        {"compressed wav", wav24},
        {"bad ogg", badOgg},
    };
    for (const auto& [label, bytes] : cases)
        EXPECT_THROW(engine::AudioClip::Decode(bytes, "x"), engine::AssetError) << label;
}
