#include "presentation/GoodFlyTo.h"

#include "PresentationFixture.h"
#include "engine/Transform.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/graphics/Random.h"

#include <cmath>

namespace {

using presentationtest::ExpectNear;

class GoodFlyToTest : public presentationtest::PresentationFixture {
protected:
    hall::GoodFlyTo* MakeReward(const char* name, glm::vec3 at, engine::AnimationCurve curve) {
        engine::GameObject* go = Make(name, at);
        auto* fly = go->AddComponent<hall::GoodFlyTo>();
        fly->timeCruve = std::move(curve);
        return fly;
    }
};

TEST_F(GoodFlyToTest, IdentityCurveFlightPassesFiftyUnitsOffTheMidpointAndEndsAFrameAfterArriving) {
    engine::Random::InitState(7);
    hall::GoodFlyTo* fly = MakeReward("Coin", {0, 0, 0}, engine::AnimationCurve::Linear(0, 0, 1, 1));
    engine::Handle<engine::GameObject> go = fly->gameObject();
    Run("LuaFramework.Util.SetGoodsFlyTo(Engine.GameObject.Find('Coin'), {x=9,y=9,z=9}, {x=300,y=400,z=0}, "
        "0.25)");
    Frames(2, 0.1); // the delay: the flight starts in the frame it ends (the third)
    ExpectNear(go->transform()->LocalPosition(), {0, 0, 0});
    const glm::vec3 mid{150, 200, 0};
    Frames(4, 0.1); // t = 0.4: half the flight
    const glm::vec3 half = go->transform()->LocalPosition();
    EXPECT_NEAR(glm::length(half - mid), 50.0f, 0.05f);
    EXPECT_NEAR(glm::dot(half - mid, glm::normalize(glm::vec3(300, 400, 0))), 0.0f, 0.05f); // perpendicular
    Frames(4, 0.1); // t = 0.8: at the target
    ASSERT_TRUE(go);
    ExpectNear(go->transform()->LocalPosition(), {300, 400, 0}, 1e-2f);
    EXPECT_FALSE(go->IsDestroyPending());
    Frame(0.1);
    EXPECT_FALSE(go); // destroyed at the end of the next frame
}

TEST_F(GoodFlyToTest, HandlePointsWithoutAVerticalDirectionGoStraightUp) {
    struct Case {
        glm::vec3 start, end;
        float r;
        glm::vec3 handle;
    };
    const Case cases[] = {
        {{0, 0, 0}, {200, 0, 0}, 0.5f, {100, 100, 0}}, // same y: no perpendicular from the formula
        {{5, 5, 5}, {5, 5, 5}, -0.3f, {5, 105, 5}},    // start equals end
        {{0, 0, 0}, {0, 0, 300}, 1.0f, {0, 100, 150}}, // along z only
        {{0, 0, 0}, {0, 200, 0}, -1.0f, {-100, 100, 0}},
        {{0, 0, 0}, {0, 200, 0}, 0.0f, {100, 100, 0}}, // r = 0 picks a side instead of dividing zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        ExpectNear(hall::GoodFlyTo::HandlePoint(c.start, c.end, c.r, 100), c.handle);
    }
}

TEST_F(GoodFlyToTest, ACurveThatNeverReachesOneStillEnds) {
    hall::GoodFlyTo* fly = MakeReward("Gift", {0, 0, 0}, engine::AnimationCurve::Constant(0, 1, 0.5f));
    fly->GoodsFlyTo({}, {0, 100, 0}, 0);
    engine::Handle<engine::GameObject> go = fly->gameObject();
    Frames(6, 0.1);
    ASSERT_TRUE(go);
    // Held at the arc's point for 0.5: a quarter of the start and end, half the handle.
    EXPECT_NEAR(go->transform()->LocalPosition().y, 50.0f, 1e-3f);
    EXPECT_NEAR(std::abs(go->transform()->LocalPosition().x), 50.0f, 1e-3f);
    Frames(5, 0.1);
    EXPECT_FALSE(go);
}

TEST_F(GoodFlyToTest, TheFirstFlightToArriveRemovesTheItem) {
    hall::GoodFlyTo* fly = MakeReward("Coin", {0, 0, 0}, engine::AnimationCurve::Linear(0, 0, 1, 1));
    fly->GoodsFlyTo({}, {0, 100, 0}, 0);
    fly->GoodsFlyTo({}, {0, -100, 0}, 0.5f);
    engine::Handle<engine::GameObject> go = fly->gameObject();
    Frames(10, 0.1);
    EXPECT_FALSE(go);
    Frames(10, 0.1);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
}

} // namespace
