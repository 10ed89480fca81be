/*
 * Checks who keeps loaded objects alive around AssetBundle::Unload. An asset the caller holds
 * outlives the bundle with either flag, and the flag only matters for objects that nobody but the
 * bundle holds.
 */
#include "BundleTestSupport.h"
#include "engine/Prefab.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace assettest;
using engine::AssetKind;

TEST(BundleUnload, HeldAssetsKeepTheirDataAfterEitherUnload) {
    for (bool all : {false, true}) {
        auto bundle = engine::AssetBundle::LoadFromMemory(EveryKindBundle(), "hall.assetbundle");
        auto texture = bundle->LoadAsset<engine::Texture2D>("logo", AssetKind::Texture2D);
        auto notice = bundle->LoadAsset<engine::TextAsset>("notice", AssetKind::TextAsset);
        bundle->Unload(all);
        EXPECT_TRUE(bundle->IsUnloaded());
        EXPECT_EQ(bundle->LoadAsset("logo"), nullptr) << "nothing loads from an unloaded bundle";
        EXPECT_TRUE(bundle->GetAllAssetNames().empty());
        // Drops the bundle itself too, so the reads below can rely only on what the assets hold.
        bundle.reset();
        // The far corner of the 8 x 4 image; its green value is 3 * 16 = 48.
        EXPECT_EQ(texture->GetPixel(7, 3)[1], 48) << "unload(" << all << ") must not free data in use";
        EXPECT_EQ(notice->Text(), "Welcome\n");
    }
}

TEST(BundleUnload, TheFlagDecidesWhetherUnheldObjectsGoAtOnce) {
    auto bundle = engine::AssetBundle::LoadFromMemory(EveryKindBundle(), "hall.assetbundle");
    // The handle does not own the object, and the shared pointer from LoadAsset is gone after this
    // statement, so only the bundle keeps the prefab alive.
    engine::Handle<engine::Object> kept(bundle->LoadAsset("LoginPanel").get());
    bundle->Unload(false);
    EXPECT_TRUE(kept) << "without unloadAllLoadedObjects the bundle keeps what it loaded";

    auto other = engine::AssetBundle::LoadFromMemory(EveryKindBundle(), "hall.assetbundle");
    engine::Handle<engine::Object> dropped(other->LoadAsset("LoginPanel").get());
    ASSERT_TRUE(dropped);
    other->Unload(true);
    EXPECT_FALSE(dropped) << "with it, an object nobody holds is released at once";
    EXPECT_EQ(other->LoadedObjectCount(), 0u);
}

TEST(BundleUnload, LoadInFlightWhenTheBundleIsUnloadedStillDeliversValidData) {
    // Holds the decoding back until Poll, so the unload and the release of the bundle are sure to
    // come first. The request must therefore keep by itself whatever it needs to finish.
    InlineDecoding inlineDecoding;
    auto bundle = engine::AssetBundle::LoadFromMemory(EveryKindBundle(), "hall.assetbundle");
    auto request = bundle->LoadAssetAsync("LoginPanel", AssetKind::Prefab);
    bundle->Unload(true);
    bundle.reset();
    request->Poll();
    ASSERT_TRUE(request->IsDone());
    auto prefab = request->AssetAs<engine::Prefab>();
    ASSERT_TRUE(prefab) << request->Error();
    EXPECT_EQ(prefab->Document()["name"], "LoginPanel");
}
