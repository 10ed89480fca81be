// Controls driven by injected pointers and typed text.

#include "UiFixture.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

#include <cmath>

namespace uitest {
namespace {

// Drives sliders, toggles, scroll views and dropdowns as a user would: a test injects pointer
// input, runs a frame so that the controls handle it, then reads their state. Listeners record the
// change events, which shows both what was reported and what was not.
class ControlsTest : public UiFixture {};

TEST_F(ControlsTest, SliderFollowsPressAndDrag) {
    // Track from x = 540 to 740.
    auto* slider = Control<engine::Slider>("Slider", {640, 360}, {200, 20});
    // The value is the pointer's place along the track: (590 - 540) / 200 = 0.25. The final
    // comparison also proves that releasing the button and moving without a press report nothing.
    std::vector<float> values;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });

    m_input->MouseMove({590, 360});
    m_input->MouseButtonDown(0);
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f); // a press jumps to the pointer
    m_input->MouseMove({592, 360});          // no drag threshold for sliders
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.26f);
    m_input->MouseMove({900, 360}); // beyond the end: clamped
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    m_input->MouseMove({300, 360});
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.0f);
    m_input->MouseButtonUp(0);
    Frame();
    m_input->MouseMove({690, 360}); // moving without a press changes nothing
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.0f);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.26f, 1.0f, 0.0f}));
}

TEST_F(ControlsTest, SliderValueIsClampedRoundedAndNeverNaN) {
    LogCapture log;
    auto* slider = Control<engine::Slider>("Slider", {640, 360}, {200, 20});
    slider->SetMinValue(0);
    slider->SetMaxValue(10);
    slider->SetWholeNumbers(true);
    struct Case {
        float in;
        float out;
    };
    // Order matters: NaN is refused and leaves the old value, which is 10 because the row before
    // it clamped 25. The pair 3.4 and 3.6 tells rounding from truncation.
    for (const Case& c : std::vector<Case>{{3.4f, 3}, {3.6f, 4}, {-5, 0}, {25, 10}, {NAN, 10}}) {
        slider->SetValue(c.in);
        EXPECT_FLOAT_EQ(slider->Value(), c.out) << c.in;
    }
    EXPECT_TRUE(log.Contains("Slider.value must be a number", engine::LogType::Error));
    slider->SetMaxValue(5); // the range shrinks under the value
    EXPECT_FLOAT_EQ(slider->Value(), 5);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 1);
    // Minimum and maximum are now both 5, so the plain formula would be 0 / 0; the result is
    // defined as 0.
    slider->SetMinValue(5); // empty range: no division by zero
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0);
}

TEST_F(ControlsTest, ToggleFlipsOnClickAndGroupKeepsOneOn) {
    engine::GameObject* groupObject = m_engine->CreateGameObject("Group");
    auto* group = groupObject->AddComponent<engine::ToggleGroup>();
    auto* a = Control<engine::Toggle>("A", {400, 360}, {50, 50});
    auto* b = Control<engine::Toggle>("B", {800, 360}, {50, 50});
    // Starts b off without an event, so the recorded calls hold only what the clicks cause.
    b->SetIsOnWithoutNotify(false);
    std::vector<std::string> calls;
    a->onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("a:") + (on ? "on" : "off")); });
    b->onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("b:") + (on ? "on" : "off")); });

    Click({400, 360}); // no group yet: a flips off
    EXPECT_FALSE(a->IsOn());
    Click({400, 360});
    EXPECT_TRUE(a->IsOn());

    // Exactly one toggle is on when they join, so joining changes nothing and adds no call.
    a->SetGroup(group);
    b->SetGroup(group);
    Click({800, 360}); // b on turns a off
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(a->IsOn());
    Click({800, 360}); // the last one on stays on
    EXPECT_TRUE(b->IsOn());
    // When b takes over, a's "off" is reported before b's "on". The last click adds no entry
    // because the group refuses to switch off its only active toggle.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:off", "a:on", "a:off", "b:on"}));
}

// Builds a field with a text label as its child and records both events. The listeners capture
// this, and the lists show what each edit reported and in which order.
class InputFieldTest : public UiFixture {
protected:
    InputFieldTest() {
        field = Control<engine::InputField>("Field", {640, 360}, {300, 40});
        label =
            Rect("Label", {640, 360}, {280, 30}, field->gameObject(), false)->AddComponent<engine::Text>();
        field->textComponent = label;
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
        field->onEndEdit.AddListener([this](const std::string& t) { endEdits.push_back(t); });
    }
    engine::InputField* field = nullptr;
    engine::Text* label = nullptr;
    std::vector<std::string> changes;
    std::vector<std::string> endEdits;
};

TEST_F(InputFieldTest, TypedTextEditsAndLineBreakEndsEdit) {
    // Text typed while nothing is focused is dropped, not kept for the field that gets focus
    // later.
    m_input->TypeText("ignored"); // not focused yet
    Frame();
    Click({640, 360});
    ASSERT_TRUE(field->IsFocused());
    m_input->TypeText("helo");
    Frame();
    // The field reports once per frame and not per character: the intermediate "hel" never appears
    // in changes.
    m_input->TypeText("\bl\xC3\xA9"); // backspace, then "lé": "hel" + "lé"
    Frame();
    EXPECT_EQ(field->GetText(), "hell\xC3\xA9");
    EXPECT_EQ(label->text, "hell\xC3\xA9");
    EXPECT_TRUE(endEdits.empty());
    // The line break ends the edit, and the rest of the same input, "after", is discarded.
    m_input->TypeText("\nafter");
    Frame();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"helo", "hell\xC3\xA9"}));
    EXPECT_EQ(endEdits, (std::vector<std::string>{"hell\xC3\xA9"}));
}

TEST_F(InputFieldTest, ClickingElsewhereEndsEditAndEscapeRestores) {
    Control<engine::Button>("Other", {100, 100}, {50, 50});
    // Sets the starting text that Escape must bring back.
    field->SetTextWithoutNotify("start");
    Click({640, 360});
    m_input->TypeText("X");
    Frame();
    m_input->KeyDown(engine::KeyCode::Escape);
    Frame();
    EXPECT_EQ(field->GetText(), "start");
    // Cancelling still ends the edit, so the listener receives the restored text and not "startX".
    EXPECT_EQ(endEdits, (std::vector<std::string>{"start"}));

    Click({640, 360});
    m_input->TypeText("!");
    Frame();
    Click({100, 100}); // selecting another control ends the edit
    EXPECT_EQ(endEdits, (std::vector<std::string>{"start", "start!"}));
}

// Each row is one filter rule: a minus sign is kept only at the front, a second decimal point is
// dropped, and spaces and underscores are not alphanumeric. A limit of 0 means no limit. The limit
// of 3 counts characters, not bytes: two three-byte characters and "!" fit, "?" does not.
TEST_F(InputFieldTest, ContentTypeAndLimitFilterText) {
    struct Case {
        engine::InputFieldContentType type;
        int limit;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {engine::InputFieldContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
        {engine::InputFieldContentType::DecimalNumber, 0, "1.2.3", "1.23"},
        {engine::InputFieldContentType::Alphanumeric, 0, "ab c_9", "abc9"},
        {engine::InputFieldContentType::Standard, 3, "\xE4\xBD\xA0\xE5\xA5\xBD!?",
         "\xE4\xBD\xA0\xE5\xA5\xBD!"},
    };
    for (const Case& c : cases) {
        field->contentType = c.type;
        field->characterLimit = c.limit;
        // Clears the previous row's result so that SetText always starts from an empty field.
        field->SetTextWithoutNotify("");
        field->SetText(c.in);
        EXPECT_EQ(field->GetText(), c.out) << c.in;
    }
}

TEST_F(InputFieldTest, MobileEditFollowsTheOnScreenKeyboard) {
    // Has to come before the click, since focusing the field is what opens the on-screen keyboard.
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    Click({640, 360});
    // Kept in a local so that its Done() state can still be read after the edit has ended.
    auto keyboard = field->Keyboard();
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(engine::TouchScreenKeyboard::IsVisible());
    m_input->TypeText("abc");
    Frame();
    Frame(); // the field reads the keyboard each frame
    EXPECT_EQ(field->GetText(), "abc");
    m_input->KeyboardDone();
    Frame();
    Frame();
    EXPECT_TRUE(keyboard->Done());
    EXPECT_EQ(endEdits, (std::vector<std::string>{"abc"}));
}

TEST_F(ControlsTest, ScrollRectDragMovesContentAndReportsPosition) {
    engine::GameObject* view = Rect("View", {640, 360}, {200, 200});
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    // The content spans y -140..460 and the view 260..460, so 400 pixels are hidden below.
    // Position 1 is the top and 0 the bottom.
    engine::GameObject* content = Rect("Content", {640, 160}, {200, 600}, view); // top edge at the view's top
    scroll->content = content->GetComponent<engine::RectTransform>();
    scroll->horizontal = false;
    scroll->movementType = engine::MovementType::Clamped;
    std::vector<glm::vec2> reported;
    scroll->onValueChanged.AddListener([&](glm::vec2 p) { reported.push_back(p); });
    Frame(); // start
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 1.0f);

    m_input->MouseMove({640, 360});
    m_input->MouseButtonDown(0);
    Frame();
    m_input->MouseMove({640, 380}); // past the threshold: drag begins and moves by the whole offset
    Frame();
    // The distance counts from the press at y = 360, so 560 means 200 of 400, or 0.5. The pixels
    // spent on reaching the drag threshold are not lost.
    m_input->MouseMove({640, 560}); // content up by 200 of the 400 hidden
    Frame();
    EXPECT_NEAR(scroll->NormalizedPosition().y, 0.5f, 1e-4);
    m_input->MouseMove({640, 1500}); // clamped at the bottom end
    Frame();
    EXPECT_NEAR(scroll->NormalizedPosition().y, 0.0f, 1e-4);
    m_input->MouseButtonUp(0);
    Frame();
    // back() on an empty list is undefined, so the test must stop here if nothing was reported.
    ASSERT_FALSE(reported.empty());
    EXPECT_NEAR(reported.back().y, 0.0f, 1e-4);

    // Returning to the top puts the content's upper edge level with the view's again, at y = 460.
    scroll->SetVerticalNormalizedPosition(1.0f);
    EXPECT_NEAR(content->GetComponent<engine::RectTransform>()->ScreenRect()->max.y, 460.0f, 1e-3);
}

TEST_F(ControlsTest, DropdownClampsValueAndShowsCaption) {
    auto* dropdown = Control<engine::Dropdown>("Dropdown", {640, 360}, {200, 40});
    auto* caption =
        Rect("Caption", {640, 360}, {100, 20}, dropdown->gameObject(), false)->AddComponent<engine::Text>();
    dropdown->captionText = caption;
    dropdown->AddOptions({"one", "two", "three"});
    std::vector<int> values;
    dropdown->onValueChanged.AddListener([&](int v) { values.push_back(v); });
    Click({640, 360});
    EXPECT_TRUE(dropdown->IsExpanded());
    dropdown->SelectOption(2);
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(caption->text, "three");
    // 99 is clamped to 2, which is already selected, so no event follows. -4 is clamped to 0 and
    // does report, leaving {2, 0}.
    dropdown->SetValue(99);
    dropdown->SetValue(-4);
    EXPECT_EQ(values, (std::vector<int>{2, 0}));
    EXPECT_EQ(caption->text, "one");
}

} // namespace
} // namespace uitest
