// Turning a transform towards a point and reading its axis directions in world space.

#include "EngineTestSupport.h"
#include "engine/Transform.h"

#include <glm/gtc/epsilon.hpp>

namespace enginetest {
namespace {

class TransformAim : public EngineFixture {};

bool Near(const glm::vec3& a, const glm::vec3& b) {
    // The tolerance applies to each component on its own, so one component off by 1e-4 or more
    // fails the whole comparison.
    return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

TEST_F(TransformAim, LookAtPointsForwardAtTheTargetWithUpTowardsWorldUp) {
    struct Case {
        glm::vec3 from, target, forward, up;
    };
    // In the last row, up is world up without its part along forward: (0, 1, 0) minus (0, 0.5,
    // 0.5) leaves (0, 0.5, -0.5), which is then normalized.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1, 1, 1}, {1, 1, -9}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 0}, {0, 4, 4}, glm::normalize(glm::vec3(0, 1, 1)), glm::normalize(glm::vec3(0, 1, -1))},
    };
    for (const Case& c : cases) {
        engine::Transform* t = m_engine->CreateGameObject("Aim")->transform();
        t->SetPosition(c.from);
        t->LookAt(c.target);
        EXPECT_TRUE(Near(t->Forward(), c.forward)) << c.target.x << "," << c.target.y << "," << c.target.z;
        EXPECT_TRUE(Near(t->Up(), c.up));
        // The operand order fixes the handedness: up +y crossed with forward +z gives right +x,
        // and swapping them would give -x.
        EXPECT_TRUE(Near(t->Right(), glm::cross(t->Up(), t->Forward())));
    }
}

TEST_F(TransformAim, LookAtUnderARotatedParentSetsTheWorldRotation) {
    engine::Transform* parent = m_engine->CreateGameObject("Parent")->transform();
    parent->SetEulerAngles({0, 90, 0});
    engine::Transform* child = m_engine->CreateGameObject("Child")->transform();
    child->SetParent(parent, false);
    // A look rotation stored as the local one would be turned again by the parent's 90 degrees and
    // face along x instead of z.
    child->LookAt({0, 0, 10});
    EXPECT_TRUE(Near(child->Forward(), {0, 0, 1}));
    EXPECT_TRUE(Near(child->TransformPoint({0, 0, 2}), {0, 0, 2}));
}

TEST_F(TransformAim, ATargetWithNoDirectionKeepsTheRotation) {
    engine::Transform* t = m_engine->CreateGameObject("Aim")->transform();
    t->SetEulerAngles({0, 30, 0});
    const glm::quat before = t->Rotation();
    t->LookAt(t->Position()); // no direction at all
    t->LookAt({0, 7, 0});     // straight along world up: no side direction
    // Raw components are compared, so even the same rotation with every sign flipped would fail.
    EXPECT_TRUE(Near(glm::vec3(t->Rotation().x, t->Rotation().y, t->Rotation().z),
                     glm::vec3(before.x, before.y, before.z)));
    EXPECT_FLOAT_EQ(t->Rotation().w, before.w);
}

} // namespace
} // namespace enginetest
