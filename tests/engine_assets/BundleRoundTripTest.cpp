/*
 * Checks that a bundle written by EveryKindBundle loads from memory and that its assets come back
 * with the content they were written with. The tests go from bytes to an AssetBundle, then by name
 * and kind to a typed asset, first with direct calls and then through requests driven by Poll or
 * Wait. Comparing shared pointers is how they tell that two lookups gave the same object and not
 * an equal copy.
 */
#include "BundleTestSupport.h"
#include "engine/Prefab.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace assettest;
using engine::AssetKind;

TEST(BundleRoundTrip, EveryKindLoadsBackThroughTheScrambledFile) {
    Bytes file = EveryKindBundle();
    engine::ScrambleBundleBytes(file, 0xA7);
    engine::UnscrambleBundleBytes(file, 0xA7, "hall.assetbundle");
    auto bundle = engine::AssetBundle::LoadFromMemory(file, "hall.assetbundle");
    EXPECT_EQ(bundle->BundleName(), "hall.assetbundle");
    // The names come back sorted by byte value, not in the order they were added: the capital L
    // (0x4C) sorts before the small letters, and logo before the longer logoLeft.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"LoginPanel", "click", "logo", "logoLeft",
                                                                    "music", "notice", "photo"}));

    auto prefab = bundle->LoadAsset<engine::Prefab>("LoginPanel", AssetKind::Prefab);
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->Name(), "LoginPanel");
    EXPECT_EQ(prefab->Document()["children"][0]["name"], "Title");

    auto logo = bundle->LoadAsset<engine::Texture2D>("logo", AssetKind::Texture2D);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->Width(), 8);
    // MakePng puts x * 16 in the red channel, so column 3 gives 3 * 16 = 48.
    EXPECT_EQ(logo->GetPixel(3, 2)[0], 48);
    EXPECT_EQ(bundle->LoadAsset<engine::Texture2D>("photo", AssetKind::Texture2D)->Height(), 8);

    auto left = bundle->LoadAsset<engine::Sprite>("logoLeft", AssetKind::Sprite);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Rect(), (engine::SpriteRect{0, 0, 4, 4}));
    EXPECT_EQ(left->PivotY(), 1.0f);
    EXPECT_EQ(left->PixelsPerUnit(), 50.0f);
    EXPECT_EQ(left->Texture(), logo) << "sprites share the texture of their entry";

    auto notice = bundle->LoadAsset<engine::TextAsset>("notice", AssetKind::TextAsset);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Text(), "Welcome\n");

    auto click = bundle->LoadAsset<engine::AudioClip>("click", AssetKind::AudioClip);
    ASSERT_TRUE(click);
    EXPECT_EQ(click->Samples(), 3u);
    auto music = bundle->LoadAsset<engine::AudioClip>("music", AssetKind::Any);
    ASSERT_TRUE(music);
    EXPECT_EQ(music->Frequency(), 22050);
}

TEST(BundleRoundTrip, LookupRulesForNamesAndKinds) {
    auto bundle = engine::AssetBundle::LoadFromMemory(EveryKindBundle(), "hall.assetbundle");
    EXPECT_EQ(bundle->LoadAsset("LoginPanel"), bundle->LoadAsset("LoginPanel", AssetKind::Prefab))
        << "one object per asset while the bundle is loaded";
    EXPECT_EQ(bundle->LoadAsset("loginpanel", AssetKind::Prefab), bundle->LoadAsset("LoginPanel"))
        << "names also match ignoring case";
    EXPECT_EQ(bundle->LoadAsset("LoginPanel", AssetKind::Texture2D), nullptr) << "wrong kind";
    EXPECT_EQ(bundle->LoadAsset("nothing", AssetKind::Any), nullptr);
    // The logo entry is a texture, so the sprite made from it covers all of its 8 x 4 pixels.
    auto whole = bundle->LoadAsset<engine::Sprite>("logo", AssetKind::Sprite);
    ASSERT_TRUE(whole) << "a sprite over a whole texture asset";
    EXPECT_EQ(whole->Rect(), (engine::SpriteRect{0, 0, 8, 4}));
    // The other direction: asking a sprite entry for a texture gives the texture the sprite is cut
    // from.
    auto ofSprite = bundle->LoadAsset<engine::Texture2D>("logoLeft", AssetKind::Texture2D);
    EXPECT_EQ(ofSprite, whole->Texture());
}

// Two separate writers must give the same bytes, so nothing that differs between runs, such as a
// time stamp, may get into the file.
TEST(BundleRoundTrip, WriterIsDeterministic) {
    EXPECT_EQ(EveryKindBundle(), EveryKindBundle());
}

TEST(BundleRoundTrip, AsyncBundleAndAssetLoadsCompleteOverFrames) {
    // Has to be in place before the load starts: with it a single Poll does the work, so the
    // states before and after can be checked exactly.
    InlineDecoding inlineDecoding;
    auto create = engine::AssetBundle::LoadFromMemoryAsync(EveryKindBundle(), "hall.assetbundle");
    EXPECT_FALSE(create->IsDone());
    EXPECT_LT(create->Progress(), 1.0f);
    create->Poll();
    ASSERT_TRUE(create->IsDone());
    ASSERT_TRUE(create->Bundle()) << create->Error();
    EXPECT_EQ(create->Progress(), 1.0f);

    auto request = create->Bundle()->LoadAssetAsync("logo", AssetKind::Texture2D);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->Progress(), 0.0f);
    request->Poll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Progress(), 1.0f);
    ASSERT_TRUE(request->AssetAs<engine::Texture2D>()) << request->Error();
    EXPECT_EQ(request->Asset(), create->Bundle()->LoadAsset("logo")) << "async and sync loads agree";

    auto again = create->Bundle()->LoadAssetAsync("logo", AssetKind::Texture2D);
    EXPECT_TRUE(again->IsDone()) << "an asset already loaded is there at once";
    EXPECT_EQ(again->Asset(), request->Asset());

    // A missing asset throws nothing: the request finishes with a null asset and a message naming
    // what was asked for.
    auto missing = create->Bundle()->LoadAssetAsync("nothing", AssetKind::Prefab);
    missing->Poll();
    ASSERT_TRUE(missing->IsDone());
    EXPECT_EQ(missing->Asset(), nullptr);
    EXPECT_NE(missing->Error().find("no asset 'nothing'"), std::string::npos) << missing->Error();
}

TEST(BundleRoundTrip, BackgroundDecodingHandsResultsToTheCaller) {
    // InlineDecoding is not used here, so Wait and not a counted Poll has to bring the work to its
    // end.
    auto create = engine::AssetBundle::LoadFromMemoryAsync(EveryKindBundle(), "hall.assetbundle");
    create->Wait();
    ASSERT_TRUE(create->IsDone());
    ASSERT_TRUE(create->Bundle()) << create->Error();
    std::vector<std::shared_ptr<engine::AssetBundleRequest>> requests;
    // All requests are started before the first is waited for, so loads can overlap, among them
    // logo and logoLeft, which share one texture.
    for (const std::string& name : create->Bundle()->GetAllAssetNames())
        requests.push_back(create->Bundle()->LoadAssetAsync(name, AssetKind::Any));
    // Dropped before it finishes: the job must not write into a freed request.
    create->Bundle()->LoadAssetAsync("music", AssetKind::AudioClip).reset();
    for (auto& request : requests) {
        request->Wait();
        EXPECT_TRUE(request->Asset()) << request->Error();
    }
}
