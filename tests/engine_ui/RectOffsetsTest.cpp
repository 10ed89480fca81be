// A rectangle's corner offsets from its anchors: setting one corner moves only that corner.

#include "UiFixture.h"

#include <cmath>

namespace uitest {
namespace {

// Checks that moving one corner of a rectangle through its offset leaves the opposite corner in
// place, for several pivots. Each case records the screen rectangle and the other offset, sets one
// corner, and compares both again; a second test covers a value that is refused.
class RectOffsets : public UiFixture {};

TEST_F(RectOffsets, SettingOneCornerKeepsTheOtherOnScreen) {
    struct Case {
        glm::vec2 pivot;
        bool lower; ///< set offsetMin, else offsetMax
        glm::vec2 offset;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, true, {-80, -30}},
        {{0.0f, 1.0f}, true, {10, -30}},
        {{0.5f, 0.5f}, false, {70, 40}},
        {{1.0f, 0.25f}, false, {-5, 60}},
    };
    for (const Case& c : cases) {
        auto* rt = Rect("Panel", {640, 360}, {100, 40})->GetComponent<engine::RectTransform>();
        // The pivot is set before measuring, since a new pivot shifts the rectangle. In the first
        // case it spans (590, 340) to (690, 380); offsetMin (-80, -30) moves the lower corner to
        // (560, 330), and the size grows to 130 x 50.
        rt->pivot = c.pivot;
        const engine::UiRect before = *rt->ScreenRect();
        const glm::vec2 otherBefore = c.lower ? rt->OffsetMax() : rt->OffsetMin();
        if (c.lower)
            rt->SetOffsetMin(c.offset);
        else
            rt->SetOffsetMax(c.offset);
        EXPECT_EQ(c.lower ? rt->OffsetMin() : rt->OffsetMax(), c.offset);
        EXPECT_EQ(c.lower ? rt->OffsetMax() : rt->OffsetMin(), otherBefore);
        const engine::UiRect after = *rt->ScreenRect();
        // Anchored at the canvas centre (640, 360): the corner set lands at centre + offset.
        if (c.lower) {
            EXPECT_EQ(after.min, glm::vec2(640, 360) + c.offset);
            EXPECT_EQ(after.max, before.max);
        } else {
            EXPECT_EQ(after.max, glm::vec2(640, 360) + c.offset);
            EXPECT_EQ(after.min, before.min);
        }
    }
}

TEST_F(RectOffsets, ANonFiniteOffsetIsRefusedAndLogged) {
    LogCapture log;
    auto* rt = Rect("Panel", {640, 360}, {100, 40})->GetComponent<engine::RectTransform>();
    rt->SetOffsetMax({std::nanf(""), 0});
    // The y value 0 is valid and alone would have cut the height from 40 to 20, so the unchanged
    // size shows that the whole call was dropped.
    EXPECT_EQ(rt->sizeDelta, glm::vec2(100, 40));
    EXPECT_TRUE(log.Contains("offsetMax", engine::LogType::Error));
}

} // namespace
} // namespace uitest
