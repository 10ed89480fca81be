/*
 * Checks which trigger and collision events a physics step sends, to whom and how often. The
 * fixture builds spheres that carry a ContactLog, the engine calls the log's handlers while a
 * frame runs, and the tests compare the recorded lines with the expected sequence. Physics
 * settings are global, so the fixture resets them before and after a test. Tests begin with a
 * plain Frame(), which passes no time, before they advance the clock. The last test instead feeds
 * bad numbers to a body and looks at its position and the error log.
 */
#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

/// Records "<Event> <other object>" for every trigger and collision event its object hears.
class ContactLog : public engine::Component, public engine::ICollisionReceiver {
public:
    std::vector<std::string> lines;
    // Takes a copy on enter, stay and exit alike, in order of arrival, so the front element
    // belongs to the first collision event heard.
    std::vector<engine::Collision> collisions;
    void OnTriggerEnter(engine::Collider& o) override { Add("TriggerEnter", o); }
    void OnTriggerStay(engine::Collider& o) override { Add("TriggerStay", o); }
    void OnTriggerExit(engine::Collider& o) override { Add("TriggerExit", o); }
    void OnCollisionEnter(const engine::Collision& c) override { AddCollision("CollisionEnter", c); }
    void OnCollisionStay(const engine::Collision& c) override { AddCollision("CollisionStay", c); }
    void OnCollisionExit(const engine::Collision& c) override { AddCollision("CollisionExit", c); }
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

private:
    void Add(const char* what, engine::Collider& other) {
        lines.push_back(std::string(what) + " " + other.gameObject()->Name());
    }
    void AddCollision(const char* what, const engine::Collision& c) {
        lines.push_back(std::string(what) + " " + c.gameObject->Name());
        collisions.push_back(c);
    }
};

class PhysicsEventsTest : public enginetest::EngineFixture {
protected:
    PhysicsEventsTest() {
        engine::Physics::ResetSettings();
        // Must match the time Step() passes to Frame(): with a smaller value one Step() would run
        // several physics steps and the expected event counts would no longer hold.
        m_engine->SetFixedDeltaTime(0.02);
    }
    ~PhysicsEventsTest() override { engine::Physics::ResetSettings(); }

    engine::GameObject* Sphere(const char* name, glm::vec3 at, float radius, bool trigger) {
        auto* go = m_engine->CreateGameObject(name);
        go->transform()->SetPosition(at);
        auto* s = go->AddComponent<engine::SphereCollider>();
        s->radius = radius;
        s->isTrigger = trigger;
        go->AddComponent<ContactLog>();
        return go;
    }
    // Dereferences the component unchecked, so the object must carry a ContactLog. Sphere() adds
    // one; a plain object such as the floor needs it added by hand.
    static ContactLog& Log(engine::GameObject* go) { return *go->GetComponent<ContactLog>(); }
    /// One frame of exactly one fixed step.
    void Step() { Frame(0.02); }
};

// The radii add up to 1.5, so the fish overlaps the net at x = -1, 0 and 1 and is clear of it at
// -3, 3 and 3.5. Six steps therefore give nothing, enter, stay, stay, exit, nothing.
TEST_F(PhysicsEventsTest, TriggerEnterStayAndExitAsABodyPassesThrough) {
    auto* net = Sphere("Net", {0, 0, 0}, 1.0f, true);
    auto* fish = Sphere("Fish", {-3, 0, 0}, 0.5f, false);
    auto* body = fish->AddComponent<engine::Rigidbody>();
    body->isKinematic = true;
    Frame();
    for (float x : {-3.0f, -1.0f, 0.0f, 1.0f, 3.0f, 3.5f}) {
        fish->transform()->SetPosition({x, 0, 0});
        Step();
    }
    EXPECT_EQ(Log(net).lines, (std::vector<std::string>{"TriggerEnter Fish", "TriggerStay Fish",
                                                        "TriggerStay Fish", "TriggerExit Fish"}));
    EXPECT_EQ(Log(fish).lines, (std::vector<std::string>{"TriggerEnter Net", "TriggerStay Net",
                                                         "TriggerStay Net", "TriggerExit Net"}));
}

TEST_F(PhysicsEventsTest, EventsHappenInTheFixedStepNotPerFrame) {
    auto* net = Sphere("Net", {0, 0, 0}, 1.0f, true);
    auto* fish = Sphere("Fish", {0, 0, 0}, 0.5f, false);
    fish->AddComponent<engine::Rigidbody>()->isKinematic = true;
    Frame(); // no time has passed: no fixed step yet
    EXPECT_TRUE(Log(net).lines.empty());
    Frame(0.06); // three fixed steps in one frame
    EXPECT_EQ(Log(net).Count("TriggerEnter Fish"), 1);
    EXPECT_EQ(Log(net).Count("TriggerStay Fish"), 2);
}

// The centres are 0.5 apart and the radii 1, so the spheres overlap throughout. Between steps the
// test changes just the body and the layer rule, and the enter arrives once both allow the pair,
// without anything having moved.
TEST_F(PhysicsEventsTest, OverlapsWithoutARigidBodyOrAcrossIgnoredLayersMeetNothing) {
    auto* a = Sphere("A", {0, 0, 0}, 1.0f, true);
    auto* b = Sphere("B", {0.5f, 0, 0}, 1.0f, false);
    Frame();
    Step();
    EXPECT_TRUE(Log(a).lines.empty()) << "two static colliders never meet";
    b->SetLayer(8);
    b->AddComponent<engine::Rigidbody>()->isKinematic = true;
    engine::Physics::IgnoreLayerCollision(0, 8);
    Step();
    EXPECT_TRUE(Log(a).lines.empty());
    engine::Physics::IgnoreLayerCollision(0, 8, false);
    Step();
    EXPECT_EQ(Log(a).lines, (std::vector<std::string>{"TriggerEnter B"}));
}

TEST_F(PhysicsEventsTest, ADisabledColliderLeavesItsPairsSilently) {
    auto* net = Sphere("Net", {0, 0, 0}, 1.0f, true);
    auto* fish = Sphere("Fish", {0, 0, 0}, 0.5f, false);
    fish->AddComponent<engine::Rigidbody>()->isKinematic = true;
    Frame();
    Step();
    // Disabling forgets the pair without sending an exit, so two more steps add no line. Because
    // it is forgotten, enabling the collider again counts as a new enter and not as a stay.
    fish->GetComponent<engine::SphereCollider>()->SetEnabled(false);
    Step();
    Step();
    EXPECT_EQ(Log(net).lines, (std::vector<std::string>{"TriggerEnter Fish"}));
    fish->GetComponent<engine::SphereCollider>()->SetEnabled(true);
    Step();
    EXPECT_EQ(Log(net).Count("TriggerEnter Fish"), 2) << "back in: a new entry";
}

// The floor's top is at 0.5 and the ball's radius is 0.5, so the ball rests with its centre at y =
// 1. The 150 steps last 3 seconds, which covers the fall from y = 2 and a long rest with one
// enter, many stays and no exit.
TEST_F(PhysicsEventsTest, AFallingBodyCollidesLandsAndRestsOnTheFloor) {
    auto* floor = m_engine->CreateGameObject("Floor");
    floor->AddComponent<engine::BoxCollider>()->size = {10, 1, 10}; // top at y = 0.5
    floor->AddComponent<ContactLog>();
    auto* ball = Sphere("Ball", {0, 2, 0}, 0.5f, false);
    auto* body = ball->AddComponent<engine::Rigidbody>();
    Frame();
    for (int i = 0; i < 150; ++i) {
        Step();
    }
    const glm::vec3 p = ball->transform()->Position();
    EXPECT_NEAR(p.y, 1.0f, 0.01f) << "rests on the floor, not through it";
    EXPECT_LT(std::abs(body->velocity().y), 0.25f);
    auto& log = Log(floor);
    EXPECT_EQ(log.Count("CollisionEnter Ball"), 1);
    EXPECT_GT(log.Count("CollisionStay Ball"), 50) << "resting contact stays a contact";
    EXPECT_EQ(log.Count("CollisionExit Ball"), 0);
    // The first entry is the enter at impact, so its relative velocity still shows the speed of
    // the fall.
    const engine::Collision& first = Log(ball).collisions.front();
    EXPECT_EQ(first.gameObject, floor);
    ASSERT_EQ(first.contacts.size(), 1u);
    EXPECT_NEAR(first.contacts[0].normal.y, 1.0f, 1e-4f) << "the ball's contact points away from the floor";
    EXPECT_LT(first.relativeVelocity.y, -1.0f);

    // As a kinematic body it follows MovePosition to y = 5. Its lowest point is then 4.5, far
    // above the floor, so the next step ends the contact.
    body->isKinematic = true;
    body->MovePosition({0, 5, 0});
    Step();
    EXPECT_EQ(Log(floor).Count("CollisionExit Ball"), 1);
    EXPECT_TRUE(std::isfinite(ball->transform()->Position().y));
}

// The body sits on the boat and the collider on its child, and both hear the event. The wall is
// told of the collider's own object, so its line names Hull and not Boat.
TEST_F(PhysicsEventsTest, EventsOfAChildColliderAlsoReachItsBodysObject) {
    auto* wall = Sphere("Wall", {0, 0, 0}, 1.0f, true);
    auto* boat = m_engine->CreateGameObject("Boat");
    boat->AddComponent<engine::Rigidbody>()->isKinematic = true;
    auto* boatLog = boat->AddComponent<ContactLog>();
    auto* hull = Sphere("Hull", {0, 0, 0}, 0.5f, false);
    hull->transform()->SetParent(boat->transform());
    Frame();
    Step();
    EXPECT_EQ(boatLog->lines, (std::vector<std::string>{"TriggerEnter Wall"}));
    EXPECT_EQ(Log(hull).lines, (std::vector<std::string>{"TriggerEnter Wall"}));
    EXPECT_EQ(Log(wall).lines, (std::vector<std::string>{"TriggerEnter Hull"}));
}

TEST_F(PhysicsEventsTest, ADynamicBodyNeverTakesANonFiniteStep) {
    auto* ball = Sphere("Ball", {0, 0, 0}, 0.5f, false);
    auto* body = ball->AddComponent<engine::Rigidbody>();
    // Created before the bad calls, so that errors logged by the calls themselves count along with
    // those from the steps.
    enginetest::LogCapture log;
    body->AddForce({std::nanf(""), 0, 0});
    body->SetVelocity({0, std::numeric_limits<float>::infinity(), 0});
    body->mass = 0;
    body->AddForce({1e30f, 0, 0}, engine::ForceMode::Impulse);
    Frame();
    for (int i = 0; i < 5; ++i) {
        Step();
    }
    const glm::vec3 p = ball->transform()->Position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_GE(log.Count(engine::LogType::Error), 2u);
}

} // namespace
