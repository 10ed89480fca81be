// Screen orientation, render settings and system information: the engine state scripts read.

#include "engine/Application.h"
#include "engine/ScreenOrientation.h"
#include "engine/SystemInfo.h"
#include "engine/graphics/RenderSettings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// With AutoRotation requested, the answer follows the resolution at the time of the call: wider
// than tall gives LandscapeLeft, taller than wide gives Portrait, and a square counts as
// landscape. A fixed request overrides the shape.
TEST(ScreenOrientation, FollowsTheScreenShapeUntilOneIsAskedFor) {
    engine::Application::ResetToDefaults();
    engine::SetScreenOrientation(engine::ScreenOrientation::AutoRotation);
    struct Case {
        int width, height;
        engine::ScreenOrientation expected;
    };
    const Case shapes[] = {{1280, 720, engine::ScreenOrientation::LandscapeLeft},
                           {720, 1280, engine::ScreenOrientation::Portrait},
                           {800, 800, engine::ScreenOrientation::LandscapeLeft}};
    for (const Case& c : shapes) {
        engine::Screen::SetResolution(c.width, c.height);
        EXPECT_EQ(engine::CurrentScreenOrientation(), c.expected) << c.width << "x" << c.height;
    }
    engine::SetScreenOrientation(engine::ScreenOrientation::PortraitUpsideDown);
    EXPECT_EQ(engine::CurrentScreenOrientation(), engine::ScreenOrientation::PortraitUpsideDown);
    engine::SetScreenOrientation(static_cast<engine::ScreenOrientation>(42)); // ignored
    // The earlier request still holds. A fall back to AutoRotation would show as LandscapeLeft,
    // because the screen is still 800x800.
    EXPECT_EQ(engine::CurrentScreenOrientation(), engine::ScreenOrientation::PortraitUpsideDown);
    engine::SetScreenOrientation(engine::ScreenOrientation::AutoRotation);
    engine::Application::ResetToDefaults();
}

// The shape names a first choice; if that is forbidden, the other orientation of the same shape is
// used, and after that one of the other shape. 1280x720 with both landscapes forbidden gives
// Portrait. With all four forbidden, the first choice for the shape is returned anyway.
TEST(ScreenOrientation, AutoRotationTurnsOnlyToAllowedOrientations) {
    using O = engine::ScreenOrientation;
    engine::Application::ResetToDefaults();
    engine::ResetScreenOrientation();
    engine::SetScreenOrientation(O::AutoRotation);
    struct Case {
        int width, height;
        std::vector<O> forbidden;
        O expected;
    };
    const Case cases[] = {
        {1280, 720, {O::LandscapeLeft}, O::LandscapeRight},
        {720, 1280, {O::Portrait}, O::PortraitUpsideDown},
        {1280, 720, {O::LandscapeLeft, O::LandscapeRight}, O::Portrait},
        {720, 1280, {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft}, O::LandscapeRight},
        {1280,
         720,
         {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight},
         O::LandscapeLeft},
    };
    for (const Case& c : cases) {
        // Permissions carry over from case to case, so each starts by allowing all four. Otherwise
        // the ban on LandscapeRight in the third case would spoil the fourth, which expects it.
        for (O o : {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight})
            engine::SetAutorotateAllowed(o, true);
        for (O o : c.forbidden)
            engine::SetAutorotateAllowed(o, false);
        engine::Screen::SetResolution(c.width, c.height);
        EXPECT_EQ(engine::CurrentScreenOrientation(), c.expected) << c.width << "x" << c.height;
    }
    // AutoRotation is a way of asking, not a position the screen can turn to, so it does not count
    // as allowed.
    EXPECT_FALSE(engine::AutorotateAllowed(O::AutoRotation));
    engine::SetScreenOrientation(O::Portrait); // a fixed request holds whatever is allowed
    EXPECT_EQ(engine::CurrentScreenOrientation(), O::Portrait);
    // The last case forbade all four, so LandscapeLeft being allowed afterwards shows that this
    // call restores the permissions too.
    engine::ResetScreenOrientation();
    EXPECT_TRUE(engine::AutorotateAllowed(O::LandscapeLeft));
    engine::Application::ResetToDefaults();
}

TEST(RenderSettings, FogFactorPerMode) {
    using RS = engine::RenderSettings;
    RS::Reset();
    EXPECT_EQ(RS::FogFactor(50), 0.0f) << "no fog while fog is off";
    RS::fog = true;
    struct Case {
        engine::FogMode mode;
        float distance;
        float expected;
    };
    // The linear span is 100 long: distance 60 gives (60 - 10) / 100 = 0.5, while 5 and 500 are
    // clamped to 0 and 1. With density 0.1, distance 10 gives the exponent 1 in both exponential
    // modes, and distance 20 gives 2 squared = 4 in the squared one.
    RS::fogStartDistance = 10;
    RS::fogEndDistance = 110;
    RS::fogDensity = 0.1f;
    const Case cases[] = {
        {engine::FogMode::Linear, 60, 0.5f},
        {engine::FogMode::Linear, 5, 0.0f},
        {engine::FogMode::Linear, 500, 1.0f},
        {engine::FogMode::Exponential, 10, 1.0f - std::exp(-1.0f)},
        {engine::FogMode::ExponentialSquared, 10, 1.0f - std::exp(-1.0f)},
        {engine::FogMode::ExponentialSquared, 20, 1.0f - std::exp(-4.0f)},
    };
    for (const Case& c : cases) {
        RS::fogMode = c.mode;
        EXPECT_NEAR(RS::FogFactor(c.distance), c.expected, 1e-5)
            << static_cast<int>(c.mode) << " at " << c.distance;
    }
    // A NaN distance gives no fog instead of carrying NaN into the result.
    EXPECT_EQ(RS::FogFactor(std::nanf("")), 0.0f);
    RS::fogStartDistance = RS::fogEndDistance = 50; // an empty span: fully fogged from its end on
    RS::fogMode = engine::FogMode::Linear;
    // The linear ratio would divide by zero here, so the result has to be a step.
    EXPECT_EQ(RS::FogFactor(49), 0.0f);
    EXPECT_EQ(RS::FogFactor(51), 1.0f);
    RS::Reset();
    EXPECT_FALSE(RS::fog);
}

TEST(SystemInfo, DescribesThisMachineWithoutItsRawId) {
    EXPECT_GE(engine::SystemInfo::ProcessorCount(), 1);
    EXPECT_GT(engine::SystemInfo::SystemMemorySize(), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(engine::SystemInfo::OperatingSystem().rfind("Linux ", 0), 0u);
    const std::string id = engine::SystemInfo::DeviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id, engine::SystemInfo::DeviceUniqueIdentifier()) << "stable across calls";
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
