// The character controller moves until it meets a solid collider, slides along it, and stands on
// the ground.

#include "engine/physics/CharacterController.h"

#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class CharacterControllerTest : public enginetest::EngineFixture {
protected:
    // The physics settings are static and outlive a single test, so they are reset both before and
    // after each one to keep changes from leaking.
    CharacterControllerTest() { engine::Physics::ResetSettings(); }
    ~CharacterControllerTest() override { engine::Physics::ResetSettings(); }

    engine::BoxCollider* Box(const char* name, glm::vec3 at, glm::vec3 size) {
        auto* go = m_engine->CreateGameObject(name);
        go->transform()->SetPosition(at);
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = size;
        return box;
    }
    engine::CharacterController* Character(glm::vec3 at) {
        auto* go = m_engine->CreateGameObject("Hero");
        go->transform()->SetPosition(at);
        return go->AddComponent<engine::CharacterController>(); // radius 0.5, height 2
    }
};

TEST_F(CharacterControllerTest, StopsAtAWallAndSlidesAlongIt) {
    Box("Wall", {3, 0, 0}, {1, 10, 10}); // its face at x = 2.5
    auto* hero = Character({0, 0, 0});
    // Move returns a set of flags, so the tests mask out the one they ask about; others may be set
    // as well.
    const int flags = hero->Move({5, 0, 1});
    EXPECT_EQ(flags & engine::CollidedSides, engine::CollidedSides);
    const glm::vec3 at = hero->transform()->Position();
    // The face at 2.5 less the radius of 0.5 gives 2.0, and the skin width keeps the hero that
    // much further away.
    EXPECT_NEAR(at.x, 2.0f - hero->skinWidth, 0.02f) << "stopped against the face, not inside or beyond";
    EXPECT_NEAR(at.z, 1.0f, 1e-3f) << "the motion along the wall is kept";
    // There is no floor here, so touching a wall must not count as standing.
    EXPECT_FALSE(hero->isGrounded());
}

TEST_F(CharacterControllerTest, FastMovesDoNotTunnelAndTriggersDoNotBlock) {
    // The wall fills only z = 4.95 to 5.05, so a move of 50 that tested just its end position
    // would miss it.
    Box("Thin", {0, 0, 5}, {10, 10, 0.1f});
    auto* trigger = Box("Zone", {0, 0, 2}, {10, 10, 1});
    trigger->isTrigger = true;
    auto* hero = Character({0, 0, 0});
    hero->Move({0, 0, 50});
    EXPECT_LT(hero->transform()->Position().z, 5.0f) << "passed through a thin wall";
    // The trigger begins at z = 1.5 and would have held the hero near 1, while the wall stops it
    // near 4.45.
    EXPECT_GT(hero->transform()->Position().z, 4.0f) << "a trigger stopped it";
}

TEST_F(CharacterControllerTest, FallsOntoTheGroundAndStandsThere) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}); // top at y = 0
    auto* hero = Character({0, 3, 0});
    // The frame limit ends the loop even if the hero never lands; the assertion below then fails.
    for (int i = 0; i < 120 && !hero->isGrounded(); ++i) {
        Frame(1.0 / 50);
        // Only a sideways speed is passed in; the fall has to come from the controller itself.
        hero->SimpleMove({1, 0, 0});
    }
    ASSERT_TRUE(hero->isGrounded());
    // The position is the capsule's centre, half of the height 2 above its foot.
    EXPECT_NEAR(hero->transform()->Position().y, 1.0f, 0.05f) << "the capsule's foot rests on the top face";
    EXPECT_GT(hero->transform()->Position().x, 0.0f);
    // Even a move of zero must still report the ground underneath.
    EXPECT_EQ(hero->Move({0, 0, 0}) & engine::CollidedBelow, engine::CollidedBelow);
}

TEST_F(CharacterControllerTest, NonFiniteMotionMovesNothing) {
    auto* hero = Character({1, 2, 3});
    // One NaN component cancels the whole move, and the comparison below is exact.
    hero->Move({std::nanf(""), 0, 0});
    EXPECT_EQ(hero->transform()->Position(), glm::vec3(1, 2, 3));
}

} // namespace
