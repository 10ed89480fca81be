/*
 * Checks a camera's matrices, its conversions between world, viewport and screen points, the rays
 * it hands to physics and the choice of the main camera. Screen points are in pixels and viewport
 * points are fractions of the camera's rectangle; both carry the distance in front of the camera
 * in z, which is what lets a point be turned back into a world position. The screen size is shared
 * state, so tests that depend on it set it first.
 */
#include "engine/graphics/Camera.h"

#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/graphics/RenderTexture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

class CameraTest : public enginetest::EngineFixture {
protected:
    // The object gets its tag and position before the camera is added. With the default tag the
    // camera is listed among all cameras but is not a candidate for the main one.
    engine::Camera* MakeCamera(const char* name, glm::vec3 at, const char* tag = "Untagged") {
        auto* go = m_engine->CreateGameObject(name);
        go->SetTag(tag);
        go->transform()->SetPosition(at);
        return go->AddComponent<engine::Camera>();
    }
};

// The tolerance is absolute and applies to each axis alone. Trips back from the screen to the
// world use a wider one, since they gather more rounding error.
void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraTest, AspectFollowsTheScreenOrTheTargetUnlessSet) {
    engine::Screen::SetResolution(1280, 720);
    auto* cam = MakeCamera("Cam", {0, 0, 0});
    EXPECT_FLOAT_EQ(cam->Aspect(), 1280.0f / 720.0f);
    // A target texture takes the place of the screen: 200 / 100 = 2. A value set by hand goes
    // before both, and resetting it falls back to the texture, which is still attached, not to the
    // screen.
    cam->targetTexture = std::make_shared<engine::RenderTexture>(200, 100);
    EXPECT_FLOAT_EQ(cam->Aspect(), 2.0f);
    cam->SetAspect(1.0f);
    EXPECT_FLOAT_EQ(cam->Aspect(), 1.0f);
    cam->SetAspect(0.0f); // refused
    EXPECT_FLOAT_EQ(cam->Aspect(), 1.0f);
    cam->ResetAspect();
    EXPECT_FLOAT_EQ(cam->Aspect(), 2.0f);
}

TEST_F(CameraTest, ProjectionIsPerspectiveOrOrthographicOrTheOverride) {
    auto* cam = MakeCamera("Cam", {0, 0, 0});
    cam->SetAspect(2.0f);
    // These are a new camera's defaults: a vertical view of 60 degrees, near plane 0.3 and far
    // plane 1000. The comparison is exact, so changing a default or the order of the arithmetic
    // can fail it.
    const glm::mat4 expected = glm::perspective(glm::radians(60.0f), 2.0f, 0.3f, 1000.0f);
    EXPECT_EQ(cam->ProjectionMatrix(), expected);
    cam->orthographic = true;
    // The default half height is 5, and the aspect of 2 makes the half width 10.
    EXPECT_EQ(cam->ProjectionMatrix(), glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.3f, 1000.0f));
    const glm::mat4 custom = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // The override wins although the camera is still orthographic. A matrix holding a NaN is then
    // refused, and the earlier override stays.
    cam->SetProjectionMatrix(custom);
    EXPECT_EQ(cam->ProjectionMatrix(), custom);
    glm::mat4 bad(1.0f);
    bad[0][0] = std::numeric_limits<float>::quiet_NaN();
    cam->SetProjectionMatrix(bad);
    EXPECT_EQ(cam->ProjectionMatrix(), custom);
}

TEST_F(CameraTest, ViewMatrixLooksAlongTheTransformsForward) {
    auto* cam = MakeCamera("Cam", {1, 2, 3});
    // A point 5 units in front of the camera lies on camera space's -z axis.
    const glm::vec4 ahead = cam->WorldToCameraMatrix() * glm::vec4(1, 2, 8, 1);
    ExpectNear(glm::vec3(ahead), {0, 0, -5});
    // A quarter turn about y swings forward from +z to +x, so the point 5 units ahead is now (1 +
    // 5, 2, 3).
    cam->transform()->SetEulerAngles({0, 90, 0}); // now facing +x
    const glm::vec4 right = cam->WorldToCameraMatrix() * glm::vec4(6, 2, 3, 1);
    ExpectNear(glm::vec3(right), {0, 0, -5});
}

TEST_F(CameraTest, ScreenPointsMapToRaysAndBack) {
    engine::Screen::SetResolution(1280, 720);
    auto* cam = MakeCamera("Cam", {0, 0, -10});
    const engine::Ray centre = cam->ScreenPointToRay({640, 360, 0});
    ExpectNear(centre.direction, {0, 0, 1});
    const glm::vec3 world{2, 1, 0};
    const glm::vec3 screen = cam->WorldToScreenPoint(world);
    // The camera stands at z -10 and the point at z 0, so the depth is 10, measured along the view
    // direction and not as the slanted distance to (2, 1, 0).
    EXPECT_NEAR(screen.z, 10.0f, 1e-3f);
    ExpectNear(cam->ScreenToWorldPoint(screen), world, 1e-2f);
    const engine::Ray through = cam->ScreenPointToRay(screen);
    // The expected direction starts from the ray's own origin, so the check holds whether rays
    // begin at the camera or on the near plane.
    const glm::vec3 toWorld = glm::normalize(world - through.origin);
    ExpectNear(through.direction, toWorld);
}

TEST_F(CameraTest, ViewportPointsSpanTheCamerasRectangle) {
    engine::Screen::SetResolution(1000, 500);
    auto* cam = MakeCamera("Cam", {0, 0, -10});
    cam->rect = {0.5f, 0.0f, 0.5f, 1.0f}; // the right half of the screen
    struct Case {
        glm::vec3 viewport, screen;
    };
    // The rectangle covers x from 500 to 1000, so viewport x 0.5 becomes 500 + 0.5 * 500 = 750.
    // The depth passes through unchanged both ways.
    const Case cases[] = {
        {{0, 0, 3}, {500, 0, 3}}, {{1, 1, 0}, {1000, 500, 0}}, {{0.5f, 0.5f, 10}, {750, 250, 10}}};
    for (const Case& c : cases) {
        ExpectNear(cam->ViewportToScreenPoint(c.viewport), c.screen);
        ExpectNear(cam->ScreenToViewportPoint(c.screen), c.viewport);
    }
    ExpectNear(cam->WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10});
    ExpectNear(cam->ViewportToWorldPoint({0.5f, 0.5f, 10}), {0, 0, 0}, 1e-2f);
    ExpectNear(cam->ViewportPointToRay({0.5f, 0.5f, 0}).direction, {0, 0, 1});
    // The screen-space forms agree with the viewport forms on the shifted rectangle.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {750, 250, 10});
}

TEST_F(CameraTest, ARayThroughTheScreenHitsTheColliderUnderThePoint) {
    engine::Screen::SetResolution(1280, 720);
    auto* cam = MakeCamera("Cam", {0, 0, -10}, "MainCamera");
    auto* box = m_engine->CreateGameObject("Box");
    box->transform()->SetPosition({3, 0, 0});
    box->AddComponent<engine::BoxCollider>();
    engine::RaycastHit hit;
    // Projecting the box's centre gives the pixel to aim at, so the test ties the projection and
    // the ray together. No frame runs between adding the collider and the cast, so physics has to
    // know the box at once.
    const glm::vec3 onBox = cam->WorldToScreenPoint({3, 0, 0});
    ASSERT_TRUE(engine::Physics::Raycast(cam->ScreenPointToRay(onBox), &hit, 1000.0f));
    EXPECT_EQ(hit.gameObject(), box);
    // The ray through the middle of the screen runs along x 0 and passes the box, whose centre is
    // at x 3.
    EXPECT_FALSE(engine::Physics::Raycast(cam->ScreenPointToRay({640, 360, 0}), &hit, 1000.0f));
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCameraByDepth) {
    EXPECT_EQ(engine::Camera::main(), nullptr);
    auto* a = MakeCamera("A", {0, 0, 0}, "MainCamera");
    auto* b = MakeCamera("B", {0, 0, 0}, "MainCamera");
    auto* other = MakeCamera("C", {0, 0, 0});
    // A lower depth comes first, so b wins although a was created earlier.
    a->depth = 1;
    EXPECT_EQ(engine::Camera::main(), b);
    // A disabled camera drops out, and so does one on an inactive object. The untagged camera does
    // not step in as main, but it remains in the full list.
    b->SetEnabled(false);
    EXPECT_EQ(engine::Camera::main(), a);
    a->gameObject()->SetActive(false);
    EXPECT_EQ(engine::Camera::main(), nullptr);
    EXPECT_EQ(engine::Camera::allCameras(), std::vector<engine::Camera*>{other});
    engine::Destroy(other->gameObject());
    // The list is checked after a frame has run, by which time the destruction has taken effect.
    Frame();
    EXPECT_TRUE(engine::Camera::allCameras().empty());
}

TEST_F(CameraTest, CullingMaskSelectsLayers) {
    auto* cam = MakeCamera("Cam", {0, 0, 0});
    EXPECT_TRUE(cam->SeesLayer(0));
    EXPECT_TRUE(cam->SeesLayer(31));
    // Bit n of the mask stands for layer n. Layer 32 has no bit and must give false without a
    // shift, since shifting a 32-bit value by 32 is undefined.
    cam->cullingMask = 1 << 23;
    EXPECT_TRUE(cam->SeesLayer(23));
    EXPECT_FALSE(cam->SeesLayer(0));
    EXPECT_FALSE(cam->SeesLayer(32));
}

} // namespace
