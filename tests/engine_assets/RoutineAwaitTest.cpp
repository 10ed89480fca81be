/*
 * Runs a coroutine on the engine's frame loop that awaits a bundle load and then an asset load,
 * and checks that both finish within a few frames. The routine reports through an Outcome the test
 * owns, since it returns no value itself.
 */
#include "BundleTestSupport.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "engine/assets/AssetBundle.h"

#include <gtest/gtest.h>

using namespace assettest;

namespace {

// The values of -1 mark a routine that never got to its end.
struct Outcome {
    int frame = -1;
    std::shared_ptr<engine::Prefab> prefab;
    float progressSeen = -1;
};

// Loads a bundle and one template from it the way the bundle manager's routines will.
engine::Routine LoadPanel(Outcome* outcome, int* frame) {
    auto create = engine::AssetBundle::LoadFromMemoryAsync(EveryKindBundle(), "hall.assetbundle");
    co_await create;
    if (!create->Bundle())
        co_return;
    auto request = create->Bundle()->LoadAssetAsync("LoginPanel", engine::AssetKind::Prefab);
    co_await request;
    outcome->progressSeen = request->Progress();
    outcome->prefab = request->AssetAs<engine::Prefab>();
    // Read through the pointer after the last await, so it is the number of the frame in which the
    // routine resumed, not the one it started in.
    outcome->frame = *frame;
}

class Host : public engine::Component {};

} // namespace

TEST(AssetRoutines, AwaitingRequestsPollsThemFrameByFrame) {
    InlineDecoding inlineDecoding;
    engine::Engine engine(std::make_unique<engine::ManualClock>());
    Host* host = engine.CreateGameObject("Loader")->AddComponent<Host>();
    Outcome outcome;
    int frame = 0;
    host->StartRoutine(LoadPanel(&outcome, &frame));
    // The limit of 10 turns a wait that never ends into a failed assertion instead of a hang. The
    // loop still counts up after the prefab arrives, which is why the check below uses
    // outcome.frame.
    for (frame = 1; frame <= 10 && !outcome.prefab; ++frame)
        engine.RunFrame();
    ASSERT_TRUE(outcome.prefab);
    EXPECT_EQ(outcome.prefab->Name(), "LoginPanel");
    EXPECT_EQ(outcome.progressSeen, 1.0f);
    EXPECT_LE(outcome.frame, 3) << "each wait ends within the frame its work is taken over";
}
