/*
 * Checks ray queries, the ray through a screen pixel, and the overlap test between pairs of
 * shapes. The RaycastTest cases place colliders through Place() and query them without running a
 * frame first, so a new collider must be visible to queries at once. The fixture resets the global
 * physics settings around a test, which undoes changes such as switching off trigger hits. The
 * screen ray and overlap tests are pure geometry and need no engine, so they use no fixture.
 */
#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/Physics.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

class RaycastTest : public enginetest::EngineFixture {
protected:
    RaycastTest() { engine::Physics::ResetSettings(); }
    ~RaycastTest() override { engine::Physics::ResetSettings(); }

    // Returns the new component and not its object, so a caller can adjust the shape at once; the
    // object is reached through gameObject().
    template <class T>
    T* Place(const char* name, glm::vec3 at, int layer = 0) {
        auto* go = m_engine->CreateGameObject(name);
        go->transform()->SetPosition(at);
        go->SetLayer(layer);
        return go->AddComponent<T>();
    }
};

// The boxes have a half size of 0.5, so the one at z = 5 is hit at 4.5. Near is placed between the
// others in creation order, so the result can't come from taking the first or last box made.
TEST_F(RaycastTest, HitsTheNearestColliderInTheLayerMask) {
    Place<engine::BoxCollider>("Far", {0, 0, 15});
    Place<engine::BoxCollider>("Near", {0, 0, 5}, 9);
    Place<engine::BoxCollider>("Middle", {0, 0, 10});
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.gameObject()->Name(), "Near");
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-6f);
    // Clears bit 9, the layer of Near, so the ray goes on to the next box.
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit, 100.0f, ~(1 << 9)));
    EXPECT_EQ(hit.gameObject()->Name(), "Middle");
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit, 4.0f)) << "out of reach";
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, -1}, &hit));
    auto all =
        engine::Physics::RaycastAll(engine::Ray({0, 0, 0}, {0, 0, 1}), 100.0f, engine::Physics::kAllLayers);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].gameObject()->Name(), "Far");
}

// From z = 3 to 6 stand a trigger, an object in layer 2, an inactive object and a solid one. Once
// triggers are left out, reaching Solid proves that the two objects between them were passed over
// as well.
TEST_F(RaycastTest, TriggersInactiveObjectsAndTheIgnoreRaycastLayer) {
    auto* trigger = Place<engine::SphereCollider>("Trigger", {0, 0, 3});
    trigger->isTrigger = true;
    Place<engine::SphereCollider>("Hidden", {0, 0, 4}, 2); // Ignore Raycast layer
    auto* off = Place<engine::SphereCollider>("Off", {0, 0, 5});
    off->gameObject()->SetActive(false);
    Place<engine::SphereCollider>("Solid", {0, 0, 6});
    const engine::Ray ray({0, 0, 0}, {0, 0, 1});
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(ray, &hit));
    EXPECT_EQ(hit.gameObject()->Name(), "Trigger");
    ASSERT_TRUE(engine::Physics::Raycast(ray, &hit, 100.0f, engine::Physics::kDefaultRaycastLayers,
                                         engine::QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.gameObject()->Name(), "Solid");
    // Changes the default for queries that give no trigger interaction, so the plain call now
    // gives what Ignore gave above.
    engine::Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(engine::Physics::Raycast(ray, &hit));
    EXPECT_EQ(hit.gameObject()->Name(), "Solid");
}

TEST_F(RaycastTest, EveryShapeIsHitAtItsSurface) {
    struct Case {
        const char* name;
        std::function<engine::Collider*()> make;
        engine::Ray ray;
        float distance;
    };
    const Case cases[] = {
        {"sphere scaled",
         [&] {
             auto* s = Place<engine::SphereCollider>("s", {0, 0, 10});
             // A sphere stays round under uneven scale and takes the largest factor: radius 0.5 *
             // 3 = 1.5, so the hit is at 10 - 1.5 = 8.5 although the scale along the ray is 1.
             s->transform()->SetLocalScale({1, 3, 1});
             return s;
         },
         engine::Ray({0, 0, 0}, {0, 0, 1}), 8.5f},
        {"capsule side",
         [&] {
             return Place<engine::CapsuleCollider>("c", {0, 0, 10});
         },
         engine::Ray({0, 0.5f, 0}, {0, 0, 1}), 9.5f},
        {"capsule cap",
         [&] {
             return Place<engine::CapsuleCollider>("c", {0, 0, 0});
         },
         engine::Ray({0, 10, 0}, {0, -1, 0}), 9.0f},
        {"capsule along x",
         [&] {
             auto* c = Place<engine::CapsuleCollider>("c", {0, 0, 0});
             c->direction = 0;
             // The height includes the caps, so the capsule ends at x = 2 and a ray from x = 10
             // travels 8.
             c->height = 4;
             return c;
         },
         engine::Ray({10, 0, 0}, {-1, 0, 0}), 8.0f},
        {"rotated box corner",
         [&] {
             auto* b = Place<engine::BoxCollider>("b", {0, 0, 10});
             // Turned by 45 degrees, the box points an edge at the ray. That edge lies half a
             // diagonal, sqrt(0.5), in front of the centre.
             b->transform()->SetEulerAngles({0, 45, 0});
             return b;
         },
         engine::Ray({0, 0, 0}, {0, 0, 1}), 10.0f - std::sqrt(0.5f)},
        {"mesh bounds with offset",
         [&] {
             auto* m = Place<engine::MeshCollider>("m", {0, 0, 10});
             // The bounds are a centre and half extents: the near face is at 10 + 1 - 2 = 9.
             m->SetMeshBounds({{0, 0, 1}, {1, 1, 2}});
             return m;
         },
         engine::Ray({0, 0, 0}, {0, 0, 1}), 9.0f},
    };
    for (const Case& c : cases) {
        // Objects are made here and not when the table is built, so a case's collider is created
        // just before its own query.
        engine::Collider* collider = c.make();
        engine::RaycastHit hit;
        ASSERT_TRUE(collider->Raycast(c.ray, hit, 100.0f)) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(glm::length(hit.normal), 1.0f, 1e-4f) << c.name;
        engine::Destroy(collider->gameObject());
        Frame();
    }
}

// The ray starts in the middle of a box of size 4 and must not report that box's far wall at z =
// 2.
TEST_F(RaycastTest, ARayStartingInsideAColliderPassesOutOfIt) {
    Place<engine::BoxCollider>("Around", {0, 0, 0})->size = {4, 4, 4};
    Place<engine::BoxCollider>("Ahead", {0, 0, 10});
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.gameObject()->Name(), "Ahead");
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 0}, &hit)) << "a zero direction hits nothing";
}

// The camera stands at z = 5 with its near plane at 0.5, hence the origin at 4.5. Screen y grows
// upwards: y = 400 is the top edge, half of 90 degrees above the axis, so direction.y is sin 45. A
// viewport of zero width gives no ray.
TEST(ScreenPointToRay, GoesFromTheCameraThroughThePixel) {
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 2.0f, 0.5f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    auto centre = engine::ScreenPointToRay(projection, view, {400, 200}, {0, 0, 800, 400});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->direction.z, -1.0f, 1e-5f);
    EXPECT_NEAR(centre->origin.z, 4.5f, 1e-4f) << "starts on the near plane";
    auto top = engine::ScreenPointToRay(projection, view, {400, 400}, {0, 0, 800, 400});
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->direction.y, std::sqrt(0.5f), 1e-4f) << "90 degrees of vertical view";
    EXPECT_FALSE(engine::ScreenPointToRay(projection, view, {0, 0}, {0, 0, 0, 400}));
}

struct OverlapCase {
    const char* name;
    engine::WorldShape a;
    engine::WorldShape b;
    bool overlap;
    // Compared just for cases that overlap; the others hold 0 as a filler.
    float depth;
};

// A ball is a capsule whose two end points coincide, so the ball cases also exercise a segment of
// zero length.
engine::WorldShape Ball(glm::vec3 c, float r) {
    engine::WorldShape s;
    s.kind = engine::WorldShape::Kind::Capsule;
    s.capsule = {c, c, r};
    return s;
}
engine::WorldShape Pill(glm::vec3 a, glm::vec3 b, float r) {
    engine::WorldShape s;
    s.kind = engine::WorldShape::Kind::Capsule;
    s.capsule = {a, b, r};
    return s;
}
// Does not set the kind, so it relies on a new WorldShape being a box.
engine::WorldShape Box(glm::vec3 c, glm::vec3 half, float yawDegrees = 0) {
    engine::WorldShape s;
    s.box.center = c;
    s.box.half = half;
    s.box.axes = glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(yawDegrees), glm::vec3(0, 1, 0)));
    return s;
}

TEST(ShapeOverlap, DepthAndSeparationPerShapePair) {
    // Depth is the distance needed to part the shapes. For the ball centred inside the box at y =
    // 0.75 that is 0.25 to the top face plus the radius 0.5, so 0.75. The ball by the corner is
    // sqrt(0.5), about 0.71, away from it, more than its radius, and so misses.
    const OverlapCase cases[] = {
        {"balls apart", Ball({0, 0, 0}, 1), Ball({2.5f, 0, 0}, 1), false, 0},
        {"balls touching deep", Ball({0, 0, 0}, 1), Ball({1.5f, 0, 0}, 1), true, 0.5f},
        {"ball on box face", Ball({0, 1.25f, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), true, 0.25f},
        {"ball by box corner", Ball({1.5f, 1.5f, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), false, 0},
        {"ball centre inside box", Ball({0, 0.75f, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), true, 0.75f},
        {"pill across box", Pill({-5, 1.2f, 0}, {5, 1.2f, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), true, 0.3f},
        {"pills crossed", Pill({-1, 0, 0}, {1, 0, 0}, 0.25f), Pill({0, -1, 0.4f}, {0, 1, 0.4f}, 0.25f), true,
         0.1f},
        {"boxes apart", Box({0, 0, 0}, {1, 1, 1}), Box({2.1f, 0, 0}, {1, 1, 1}), false, 0},
        {"boxes overlapping", Box({0, 0, 0}, {1, 1, 1}), Box({1.8f, 0, 0}, {1, 1, 1}), true, 0.2f},
        // A box turned 45 degrees reaches sqrt(2) along x: it meets at 2.3 but not at 2.5.
        {"turned box meets", Box({0, 0, 0}, {1, 1, 1}), Box({2.3f, 0, 0}, {1, 1, 1}, 45), true,
         1 + std::sqrt(2.0f) - 2.3f},
        {"turned box misses", Box({0, 0, 0}, {1, 1, 1}), Box({2.5f, 0, 0}, {1, 1, 1}, 45), false, 0},
    };
    for (const auto& c : cases) {
        engine::ShapeContact contact;
        ASSERT_EQ(engine::ShapesOverlap(c.a, c.b, &contact), c.overlap) << c.name;
        engine::ShapeContact reversed;
        // Swapping the shapes must keep the answer and turn the normal round, which the dot
        // product of -1 checks below.
        ASSERT_EQ(engine::ShapesOverlap(c.b, c.a, &reversed), c.overlap) << c.name << " (reversed)";
        if (c.overlap) {
            EXPECT_NEAR(contact.depth, c.depth, 1e-3f) << c.name;
            EXPECT_NEAR(glm::dot(contact.normal, reversed.normal), -1.0f, 1e-3f) << c.name;
        }
    }
}

} // namespace
