// The carousel view and its items, and the mask with a hole that lets pointers through.

#include "presentation/EnhanceScrollView.h"

#include "PresentationFixture.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"

#include <cmath>

namespace {

// The helpers read local values, so X is measured from the carousel root and 0 means the centre.
class EnhanceScrollViewTest : public presentationtest::PresentationFixture {
protected:
    /// A view with five items at track places 0..4 (dFactor 0.2), laid out on the next frame.
    void SetUpView(float duration = 0.2f) {
        engine::Screen::SetResolution(1280, 720);
        engine::GameObject* root = Make("Carousel");
        root->AddComponent<engine::RectTransform>();
        root->transform()->SetParent(canvas->transform(), false);
        view = root->AddComponent<hall::EnhancelScrollView>();
        view->duration = duration;
        // The loop gives each item its index and appends it in the same order, so the place in
        // scrollViewItems equals scrollViewItemIndex. The tests rely on that when they use one
        // number for both.
        for (int i = 0; i < 5; ++i) {
            engine::GameObject* go = Make("Item" + std::to_string(i));
            go->AddComponent<engine::RectTransform>();
            go->AddComponent<engine::Image>();
            go->transform()->SetParent(root->transform(), false);
            auto* item = go->AddComponent<hall::EnhanceItem>();
            item->scrollViewItemIndex = i;
            items.push_back(item);
            view->scrollViewItems.push_back(item);
        }
        Frame();
    }
    float X(int i) const { return items[i]->transform()->LocalPosition().x; }
    float Scale(int i) const { return items[i]->transform()->LocalScale().x; }
    float Colour(int i) const { return items[i]->gameObject()->GetComponent<engine::Image>()->color.r; }

    hall::EnhancelScrollView* view = nullptr;
    std::vector<hall::EnhanceItem*> items;
};

TEST_F(EnhanceScrollViewTest, TheFirstItemStartsInTheCentreLargestSelectedAndOnTop) {
    SetUpView();
    EXPECT_NEAR(X(0), 0, 1e-3);
    EXPECT_NEAR(Scale(0), 1, 1e-3);
    EXPECT_NEAR(X(1), 0.2f * 500, 1e-2); // one step along the track, posCurveFactor 500
    // The track is a ring: item 4 sits at 4 * 0.2 = 0.8, which is nearer to the centre going
    // backwards, at -0.2, so it appears 100 units to the left instead of 400 to the right.
    EXPECT_NEAR(X(4), -0.2f * 500, 1e-2);
    EXPECT_NEAR(items[0]->transform()->LocalPosition().y, 46, 1e-3);
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(Scale(i), Scale(0)) << i;
    EXPECT_FLOAT_EQ(Colour(0), 1.0f);
    EXPECT_FLOAT_EQ(Colour(2), 0.6f);
    // Siblings are drawn in order, so index 4 of five puts the centred item over its neighbours.
    EXPECT_EQ(items[0]->transform()->GetSiblingIndex(), 4u); // drawn last
    EXPECT_EQ(view->CurrentItemIndex(), 0);
}

TEST_F(EnhanceScrollViewTest, RightAndLeftEaseToTheNeighbourTheShortWayRound) {
    SetUpView(0.2f);
    view->OnBtnRightClick();
    // 0.1 s is half of the 0.2 s duration, so the value must lie strictly between the two items;
    // the second step completes the move.
    Frame(0.1);
    EXPECT_GT(view->horizontalValue, 0.0f);
    EXPECT_LT(view->horizontalValue, 0.2f); // half way
    Frame(0.1);
    EXPECT_NEAR(view->horizontalValue, 0.2f, 1e-4);
    EXPECT_NEAR(X(1), 0, 1e-2);
    EXPECT_EQ(view->CurrentItemIndex(), 1);
    EXPECT_FLOAT_EQ(Colour(1), 1.0f);
    EXPECT_FLOAT_EQ(Colour(0), 0.6f);

    view->OnBtnLeftClick();
    // Three steps make 0.3 s, longer than the 0.2 s move, so the view is at rest on item 0 before
    // the next click.
    Frames(3, 0.1);
    view->OnBtnLeftClick(); // from item 0 to item 4: backwards across the seam, not forwards
    Frame(0.1);
    // During the move the value runs from 0 down towards -0.2 and may leave [0, 1). Going forwards
    // it would climb from 0 to 0.8 and fail the check below zero.
    EXPECT_GT(view->horizontalValue, -0.2f);
    EXPECT_LT(view->horizontalValue, 0.0f);
    Frame(0.1);
    EXPECT_NEAR(view->horizontalValue, 0.8f, 1e-4); // wrapped into [0, 1)
    EXPECT_EQ(view->CurrentItemIndex(), 4);
    EXPECT_NEAR(X(4), 0, 1e-2);
}

TEST_F(EnhanceScrollViewTest, ZeroDurationArrivesAtOnceAndBadTargetsAreIgnored) {
    SetUpView(0.0f);
    view->SetHorizontalTargetItemIndex(3);
    // With no duration a single frame completes the move, so the selection can be checked straight
    // after it.
    Frame();
    EXPECT_EQ(view->CurrentItemIndex(), 3);
    EXPECT_NEAR(X(3), 0, 1e-2);
    // -1 and 5 lie just outside the valid indices 0 to 4; the view must stay on item 3 for both.
    for (int bad : {-1, 5}) {
        view->SetHorizontalTargetItemIndex(bad);
        Frame();
        EXPECT_EQ(view->CurrentItemIndex(), 3) << bad;
    }
    view->UpdateEnhanceScrollView(NAN); // no NaN reaches a transform
    EXPECT_TRUE(std::isfinite(X(0)));
}

TEST_F(EnhanceScrollViewTest, ScriptsReachTheViewAndItsItems) {
    SetUpView(0.0f);
    // Pushes the component onto the Lua stack, and lua_setglobal pops it again under the name the
    // script uses. The engine keeps ownership, so the global is of use only while the item lives.
    binding::PushBorrowed(lua->L(), *lua, items[4]);
    lua_setglobal(lua->L(), "item");
    auto results = Run(R"(
        local view = EnhancelScrollView.GetInstance()
        view:SetHorizontalTargetItemIndex(2)
        item:UpdateScrollViewItems(10, 20, 0.5)
        return view.dFactor, item.scrollViewItemIndex
    )");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NEAR(results[0].AsNumber(), 0.2, 1e-6);
    EXPECT_EQ(results[1].AsNumber(), 4);
    // Checked before the next frame, while the values the script wrote to item 4 still stand. The
    // call to SetHorizontalTargetItemIndex comes first in the script, so it can't overwrite them
    // either.
    EXPECT_NEAR(X(4), 10, 1e-4);
    EXPECT_NEAR(Scale(4), 0.5, 1e-4);
    Frame();
    EXPECT_EQ(view->CurrentItemIndex(), 2);
}

TEST_F(EnhanceScrollViewTest, TheMaskLetsPointersThroughItsHoleOnly) {
    engine::Screen::SetResolution(1280, 720);
    engine::GameObject* overlay = Make("Guide");
    auto* rect = overlay->AddComponent<engine::RectTransform>();
    // Anchors at opposite corners with a zero size delta stretch the overlay over its whole
    // parent, so both test points fall on it.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    overlay->transform()->SetParent(canvas->transform(), false);
    auto* image = overlay->AddComponent<engine::Image>();
    auto* mask = overlay->AddComponent<hall::HollowOutMask>();
    engine::GameObject* button = Make("Button");
    auto* buttonRect = button->AddComponent<engine::RectTransform>();
    // The button is 100 by 100 about the middle of the 1280 by 720 screen, so (640, 360) lies in
    // the hole and (50, 50) stays outside it.
    buttonRect->SetSizeDelta({100, 100});
    button->transform()->SetParent(canvas->transform(), false);
    Frame();
    const glm::vec2 centre{640, 360}, corner{50, 50};
    EXPECT_TRUE(image->IsRaycastLocationValid(centre)); // no target: the whole overlay is hit
    mask->SetTarget(buttonRect);
    EXPECT_FALSE(image->IsRaycastLocationValid(centre)); // through the hole
    EXPECT_TRUE(image->IsRaycastLocationValid(corner));
    // Disabling the mask closes the hole without clearing its target, so enabling it again brings
    // the hole back before the button is destroyed.
    mask->SetEnabled(false);
    EXPECT_TRUE(image->IsRaycastLocationValid(centre));
    mask->SetEnabled(true);
    // Destruction takes effect at the end of the frame, so a frame must run before the mask can
    // see that its target has gone.
    engine::Destroy(button);
    Frame();
    EXPECT_TRUE(image->IsRaycastLocationValid(centre)); // a destroyed target leaves no hole
}

} // namespace
