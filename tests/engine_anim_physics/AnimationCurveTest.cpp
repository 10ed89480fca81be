/*
 * Checks animation curves on their own, as functions from time to value, without an engine
 * fixture. Curves are built from keys, from the factory functions or from JSON, then evaluated at
 * chosen times and compared with values worked out by hand. Bad JSON must throw, while a bad key
 * passed to AddKey is turned down through the return value.
 */
#include "engine/animation/AnimationCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using engine::AnimationCurve;
using engine::Keyframe;
using engine::WrapMode;

struct CurveCase {
    const char* name;
    AnimationCurve curve;
    float time;
    float expected;
};

// Takes the curve by value and returns the changed copy, so a table row can set the mode for both
// ends in one expression.
AnimationCurve Looping(AnimationCurve c, WrapMode mode) {
    c.SetPreWrapMode(mode);
    c.SetPostWrapMode(mode);
    return c;
}

TEST(AnimationCurve, EvaluatesBetweenAndBeyondKeys) {
    const float inf = std::numeric_limits<float>::infinity();
    // The ease curve is 3t^2 - 2t^3, so t = 0.25 gives 0.1875 - 0.03125 = 0.15625. An infinite
    // tangent holds the left key's value right up to the next key. Ping-pong at 1.25 has turned
    // back at 1 and reads the curve at 0.75.
    const CurveCase cases[] = {
        {"linear middle", AnimationCurve::Linear(0, 0, 2, 10), 0.5f, 2.5f},
        {"linear at key", AnimationCurve::Linear(0, 0, 2, 10), 2.0f, 10.0f},
        {"clamped after", AnimationCurve::Linear(0, 0, 2, 10), 5.0f, 10.0f},
        {"clamped before", AnimationCurve::Linear(1, 3, 2, 10), -4.0f, 3.0f},
        {"ease half way", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        {"constant", AnimationCurve::Constant(0, 1, 7), 0.3f, 7.0f},
        {"step holds left", AnimationCurve({{0, 1, 0, inf}, {1, 5, inf, 0}}), 0.99f, 1.0f},
        {"loop wraps", Looping(AnimationCurve::Linear(0, 0, 1, 1), WrapMode::Loop), 2.25f, 0.25f},
        {"loop before start", Looping(AnimationCurve::Linear(0, 0, 1, 1), WrapMode::Loop), -0.25f, 0.75f},
        {"ping-pong comes back", Looping(AnimationCurve::Linear(0, 0, 1, 1), WrapMode::PingPong), 1.25f,
         0.75f},
        {"single key", AnimationCurve({{3, 4, 0, 0}}), -100.0f, 4.0f},
        {"no keys", AnimationCurve(), 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.name;
    }
}

TEST(AnimationCurve, KeysWithoutTangentsFromSceneDataDrawStraightLines) {
    AnimationCurve curve = AnimationCurve::FromJson(nlohmann::json::parse(R"([[0, 0], [1, 10], [3, 0]])"));
    EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(2.0f), 5.0f, 1e-5f);
    // JSON has no number for infinity, so the tangent is given as a string.
    AnimationCurve stepped = AnimationCurve::FromJson(nlohmann::json::parse(
        R"({"keys": [{"time": 0, "value": 1, "outTangent": "Infinity"}, {"time": 1, "value": 2}],
            "postWrapMode": "Loop"})"));
    EXPECT_FLOAT_EQ(stepped.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(stepped.PostWrapMode(), WrapMode::Loop);
}

TEST(AnimationCurve, MalformedSceneDataIsRefused) {
    // Each text is valid JSON, so the error has to come from FromJson and not from the parser.
    for (const char* text : {R"([[0]])", R"([[0, 1], [0, 2]])", R"({"keys": 3})", R"([["a", 1]])",
                             R"({"keys": [], "postWrapMode": "Sideways"})"}) {
        EXPECT_THROW(AnimationCurve::FromJson(nlohmann::json::parse(text)), engine::FieldError) << text;
    }
}

TEST(AnimationCurve, NeverReturnsANonFiniteValue) {
    const float huge = std::numeric_limits<float>::max();
    // With keys and tangents at the largest float, the sums inside the interpolation can overflow
    // although every input is finite.
    AnimationCurve curve({{0, huge, 0, huge}, {1, huge, huge, 0}});
    EXPECT_TRUE(std::isfinite(curve.Evaluate(0.5f)));
    EXPECT_TRUE(std::isfinite(curve.Evaluate(std::numeric_limits<float>::quiet_NaN())));
    AnimationCurve c;
    // AddKey returns the new key's index, or -1 when it refuses. The two refused keys must not be
    // stored, which is why the first good one gets index 0.
    EXPECT_EQ(c.AddKey(std::numeric_limits<float>::quiet_NaN(), 1), -1);
    EXPECT_EQ(c.AddKey(0, std::numeric_limits<float>::infinity()), -1);
    EXPECT_EQ(c.AddKey(0, 1), 0);
    EXPECT_EQ(c.AddKey(0, 2), -1) << "one key per time";
    EXPECT_EQ(c.Length(), 1);
}

} // namespace
