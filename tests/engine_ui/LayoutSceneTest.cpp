// Rectangle layout on the screen, UI components from a scene document, skeletal animation state.

#include "UiFixture.h"
#include "engine/SceneManager.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletalAnimation.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

#include <nlohmann/json.hpp>

namespace uitest {
namespace {

// Checks where a rectangle ends up in screen pixels, that a scene document yields working UI
// components, and how animation tracks advance. The layout tests build objects by hand and look at
// ScreenRect(). The scene test loads JSON, finds the objects by path and clicks them at positions
// that follow from the layout. The animation tests step a state directly or through frames and
// read back its track times.
class LayoutTest : public UiFixture {};

TEST_F(LayoutTest, ScreenRectanglesFollowAnchorsPivotsAndScale) {
    struct Case {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        glm::vec3 parentScale;
        float canvasScale;
        engine::UiRect expected;
    };
    // The canvas is 1280 x 720 with its centre at (640, 360). Stretched: the size of -20 is added
    // to the parent's, 1280 - 20 = 1260 wide, which leaves 10 px on each side. Scaled parent:
    // offset 10 and size 10 are both doubled, so the centre is at x = 660 and the edges at 650 and
    // 670. Canvas factor 2: 100 units become 200 px, from 540 to 740.
    const std::vector<Case> cases = {
        {"centred",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {200, 100},
         {1, 1, 1},
         1,
         {{540, 310}, {740, 410}}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {0, 0},
         {-20, -20},
         {1, 1, 1},
         1,
         {{10, 10}, {1270, 710}}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 7}, {10, 10}, {1, 1, 1}, 1, {{5, 7}, {15, 17}}},
        {"top-right corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {0, 0},
         {100, 50},
         {1, 1, 1},
         1,
         {{1180, 670}, {1280, 720}}},
        {"scaled parent",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {10, 0},
         {10, 10},
         {2, 2, 1},
         1,
         {{650, 350}, {670, 370}}},
        {"canvas scale factor",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 100},
         {1, 1, 1},
         2,
         {{540, 260}, {740, 460}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_canvas->scaleFactor = c.canvasScale;
        engine::GameObject* parent = Rect("Parent", {640, 360}, {100, 100}, nullptr, false);
        parent->transform()->SetLocalScale(c.parentScale);
        // These cases measure from the canvas border, so the parent has to fill it. With the 100 x
        // 100 parent, whose lower-left corner is (590, 310), the bottom-left child would start at
        // (595, 317) instead of (5, 7).
        if (std::string(c.name) == "stretched with margins" ||
            std::string(c.name).find("corner") != std::string::npos) {
            auto* prt = parent->GetComponent<engine::RectTransform>();
            prt->anchorMin = {0, 0};
            prt->anchorMax = {1, 1};
            prt->sizeDelta = {0, 0}; // the parent fills the canvas
        }
        engine::GameObject* child = m_engine->CreateGameObject("Child");
        child->transform()->SetParent(parent->transform(), false);
        auto* rt = child->AddComponent<engine::RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->sizeDelta = c.size;
        rt->SetAnchoredPosition(c.position);
        auto rect = rt->ScreenRect();
        // The result is empty for a rectangle outside a canvas, so it is checked before it is
        // dereferenced.
        ASSERT_TRUE(rect);
        EXPECT_EQ(*rect, c.expected) << rect->min.x << "," << rect->min.y << " " << rect->max.x << ","
                                     << rect->max.y;
        // Clears the pair and runs a frame before the next case creates objects with the same
        // names.
        engine::Destroy(parent);
        Frame();
    }
}

// Without a canvas above it a rectangle has no screen to map to: ScreenRect() is empty and Rect()
// has zero size.
TEST_F(LayoutTest, ObjectOutsideEveryCanvasHasNoScreenRect) {
    engine::GameObject* loose = m_engine->CreateGameObject("Loose");
    auto* rt = loose->AddComponent<engine::RectTransform>();
    EXPECT_FALSE(rt->ScreenRect());
    EXPECT_EQ(rt->Rect().Size(), glm::vec2(0.0f));
}

class SceneUiTest : public UiFixture {};

TEST_F(SceneUiTest, UiComponentsLoadFromASceneDocumentAndWork) {
    LogCapture log;
    // Parent fills the canvas, so its children's anchoredPosition counts from (640, 360): the
    // button's centre is at (640, 460), and the slider spans x 440 to 840 at y = 260. The button's
    // "ref" points to the id of its own object, where the Image serves as its target graphic.
    nlohmann::json doc = nlohmann::json::parse(R"({
      "objects": [
        { "name": "EventSystem", "components": [ { "type": "EventSystem" } ] },
        { "name": "loginPanel", "components": [ { "type": "Canvas", "fields": { "sortingOrder": 3 } },
                                                { "type": "RectTransform" } ],
          "children": [
            { "name": "Parent", "components": [ { "type": "RectTransform",
                  "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } } ],
              "children": [
                { "name": "Slider", "components": [
                    { "type": "RectTransform", "fields": { "sizeDelta": [400, 20], "anchoredPosition": [0, -100] } },
                    { "type": "Image" },
                    { "type": "Slider", "fields": { "maxValue": 1, "minValue": 0, "value": 0.25 } } ] },
                { "name": "Text", "components": [ { "type": "RectTransform" },
                    { "type": "Text", "fields": { "text": "Unpacking...", "fontSize": 22, "raycastTarget": false } } ] },
                { "name": "Button", "id": "button", "components": [
                    { "type": "RectTransform", "fields": { "sizeDelta": [160, 60], "anchoredPosition": [0, 100] } },
                    { "type": "Image", "fields": { "color": "#FF8000FF" } },
                    { "type": "Button", "fields": { "targetGraphic": { "ref": "button" } } } ] },
                { "name": "Input", "components": [ { "type": "RectTransform" },
                    { "type": "InputField", "fields": { "text": "abcdef", "characterLimit": 4 } } ] }
              ] }
          ] }
      ] })");
    ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument("Start", doc, "test"));
    Frame();

    engine::GameObject* panel = engine::GameObject::Find("loginPanel");
    ASSERT_TRUE(panel);
    auto* slider = panel->transform()->Find("Parent/Slider")->gameObject()->GetComponent<engine::Slider>();
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    auto* text = panel->transform()->Find("Parent/Text")->gameObject()->GetComponent<engine::Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Unpacking...");
    EXPECT_EQ(text->fontSize, 22);
    auto* input = panel->transform()->Find("Parent/Input")->gameObject()->GetComponent<engine::InputField>();
    // The limit also cuts text that comes from the document: "abcdef" loads as "abcd".
    EXPECT_EQ(input->GetText(), "abcd");
    auto* button = panel->transform()->Find("Parent/Button")->gameObject()->GetComponent<engine::Button>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->targetGraphic);

    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Click({640, 460});
    EXPECT_EQ(clicks, 1);
    // A press on the slider's left end, 640 - 200 = 440, takes the value from 0.25 to the minimum
    // on the press itself; no release is injected.
    m_input->MouseMove({440, 260});
    m_input->MouseButtonDown(0);
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.0f);
    EXPECT_FALSE(log.Contains("", engine::LogType::Error));
}

// Names and lengths pair up by position: idle lasts 1 s, win 0.5 s. After 0.6 s win is complete
// and idle is at 0.6. The next step adds 0.25 x 2 = 0.5 s, so idle reaches 1.1, reports completion
// and wraps to 0.1, while win does not report a second time.
TEST(SkeletalAnimation, TracksLoopCompleteAndScaleTime) {
    engine::SkeletalAnimationState state;
    state.SetAnimations({"idle", "win"}, {1.0f, 0.5f});
    std::vector<std::string> completed;
    state.onComplete.AddListener(
        [&](int track, const std::string& name) { completed.push_back(std::to_string(track) + ":" + name); });
    ASSERT_TRUE(state.SetAnimation(0, "idle", true));
    ASSERT_TRUE(state.SetAnimation(1, "win", false));
    state.Update(0.6f);
    EXPECT_EQ(completed, (std::vector<std::string>{"1:win"}));
    state.timeScale = 2.0f;
    state.Update(0.25f); // 0.5 s of animation: idle reaches its end once
    EXPECT_EQ(completed, (std::vector<std::string>{"1:win", "0:idle"}));
    EXPECT_NEAR(state.GetCurrent(0)->AnimationTime(), 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(state.GetCurrent(1)->AnimationTime(), 0.5f); // held at its end

    LogCapture log;
    EXPECT_EQ(state.SetAnimation(0, "dance", true), nullptr);
    EXPECT_TRUE(log.Contains("no animation \"dance\"", engine::LogType::Error));
    EXPECT_EQ(state.GetCurrent(0)->animation, "idle"); // the refused call changed nothing
    // A negative track is refused like an unknown name, and a NaN step leaves the times as they
    // were.
    EXPECT_EQ(state.SetAnimation(-1, "idle", true), nullptr);
    state.Update(NAN);
    EXPECT_NEAR(state.GetCurrent(0)->AnimationTime(), 0.1f, 1e-5);
}

TEST_F(SceneUiTest, SkeletalGraphicAdvancesWithFrameTime) {
    engine::GameObject* go = Rect("Spine", {640, 360}, {100, 100}, nullptr, false);
    auto* skeletal = go->AddComponent<engine::SkeletalAnimationGraphic>();
    skeletal->startingAnimation = "idle";
    skeletal->startingLoop = true;
    Frame(); // Start plays the starting animation
    ASSERT_TRUE(skeletal->AnimationState().GetCurrent(0));
    // Set after the first frame, so track 2 starts at 0 and only the next frame counts: 0.2 s x
    // 0.5 = 0.1.
    skeletal->AnimationState().SetAnimation(2, "attack", false);
    skeletal->AnimationState().timeScale = 0.5f;
    Frame(0.2);
    EXPECT_NEAR(skeletal->AnimationState().GetCurrent(2)->trackTime, 0.1f, 1e-5);
}

} // namespace
} // namespace uitest
