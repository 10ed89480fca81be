// Pointer events through the event system: which object a press reaches, in which order, and when.

#include "UiFixture.h"
#include "engine/ui/Selectable.h"

#include <stdexcept>

namespace uitest {
namespace {

using engine::Button;

// Checks which object a pointer reaches and in what order the handlers run. The tests place
// controls at known screen positions, inject mouse or touch input and let frames carry it through
// the event system. Listeners and recorders append to a list or raise a counter, so an expected
// list pins both the receivers and their order. Stacking, masks, listener changes during a call,
// hovering, clicks and dragging are covered this way.
class PointerTest : public UiFixture {};

TEST_F(PointerTest, ClickReachesTopmostButtonListenersInOrder) {
    std::vector<std::string> calls;
    auto* beneath = Control<Button>("Beneath", {640, 360}, {200, 100});
    auto* top = Control<Button>("Top", {660, 360}, {200, 100}); // later sibling: drawn above
    beneath->onClick.AddListener([&] { calls.push_back("beneath"); });
    top->onClick.AddListener([&] { calls.push_back("top1"); });
    top->onClick.AddListener([&] { calls.push_back("top2"); });
    top->onClick.AddListener([&] { calls.push_back("top3"); });

    Click({650, 360}); // inside both
    EXPECT_EQ(calls, (std::vector<std::string>{"top1", "top2", "top3"}));

    calls.clear();
    // Beneath covers x 540 to 740 and Top 560 to 760, so 545 hits the lower one alone.
    Click({545, 360}); // only the one beneath
    EXPECT_EQ(calls, (std::vector<std::string>{"beneath"}));
}

TEST_F(PointerTest, HigherSortingOrderCanvasWinsOverHierarchyOrder) {
    std::vector<std::string> calls;
    // A second root canvas created later (drawn later at equal order) but with a lower sorting order.
    engine::GameObject* low = m_engine->CreateGameObject("LowCanvas");
    low->AddComponent<engine::Canvas>()->sortingOrder = -1;
    low->AddComponent<engine::RectTransform>();
    m_canvas->sortingOrder = 5;
    Control<Button>("OnHigh", {640, 360}, {100, 100})->onClick.AddListener([&] { calls.push_back("high"); });
    Control<Button>("OnLow", {640, 360}, {100, 100}, low)->onClick.AddListener([&] {
        calls.push_back("low");
    });

    Click({640, 360});
    EXPECT_EQ(calls, (std::vector<std::string>{"high"}));

    // -2 is now below the other canvas's -1, so the same point reaches the other button. The list
    // is not cleared and still holds the first click.
    m_canvas->sortingOrder = -2;
    Click({640, 360});
    EXPECT_EQ(calls, (std::vector<std::string>{"high", "low"}));
}

TEST_F(PointerTest, ThrowingListenerIsLoggedAndTheNextRuns) {
    LogCapture log;
    std::vector<std::string> calls;
    auto* button = Control<Button>("B", {640, 360}, {100, 100});
    int first = button->onClick.AddListener([&] { calls.push_back("a"); });
    button->onClick.AddListener([&] { throw std::runtime_error("listener broke"); });
    button->onClick.AddListener([&] { calls.push_back("c"); });

    Click({640, 360});
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(log.Contains("listener broke", engine::LogType::Exception));

    // AddListener returns the id used for removal; a second removal with the same id finds nothing
    // and returns false.
    EXPECT_TRUE(button->onClick.RemoveListener(first));
    EXPECT_FALSE(button->onClick.RemoveListener(first));
    calls.clear();
    Click({640, 360});
    EXPECT_EQ(calls, (std::vector<std::string>{"c"}));

    button->onClick.RemoveAllListeners();
    calls.clear();
    Click({640, 360});
    EXPECT_TRUE(calls.empty());
}

TEST_F(PointerTest, ListenerRemovedDuringInvokeDoesNotRun) {
    std::vector<std::string> calls;
    auto* button = Control<Button>("B", {640, 360}, {100, 100});
    // Declared ahead because the first listener needs the second one's id, which exists only after
    // both are added. Capturing it by reference lets the listener see the final value.
    int second = 0;
    button->onClick.AddListener([&] {
        calls.push_back("first");
        button->onClick.RemoveListener(second);
        // A listener added during the call waits for a later invoke, so "added" is absent after
        // this click.
        button->onClick.AddListener([&] { calls.push_back("added"); });
    });
    second = button->onClick.AddListener([&] { calls.push_back("second"); });
    Click({640, 360});
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(PointerTest, ReleaseAwayFromThePressedButtonDoesNotClick) {
    int clicks = 0;
    auto* button = Control<Button>("B", {640, 360}, {100, 100});
    button->onClick.AddListener([&] { ++clicks; });
    m_input->MouseMove({640, 360});
    m_input->MouseButtonDown(0);
    Frame();
    // The pointer leaves before the release, so press and release hit different places and no
    // click results. The extra frame below would expose a click that came late.
    m_input->MouseMove({100, 100});
    m_input->MouseButtonUp(0);
    Frame();
    Frame();
    EXPECT_EQ(clicks, 0);

    // Switching interactable off blocks the click, and switching it back on restores it, so the
    // earlier aborted press has left nothing behind.
    button->interactable = false;
    Click({640, 360});
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    Click({640, 360});
    EXPECT_EQ(clicks, 1);
}

// The label lies over the button and is hit first; as it has no click handler of its own, the
// event climbs to the parent that has one.
TEST_F(PointerTest, ClickBubblesFromAChildWithoutHandlerToItsButton) {
    int clicks = 0;
    auto* button = Control<Button>("B", {640, 360}, {200, 100});
    Rect("Label", {640, 360}, {50, 20}, button->gameObject())->AddComponent<engine::Text>();
    button->onClick.AddListener([&] { ++clicks; });
    Click({640, 360});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, GraphicsThatLetPointersThroughAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(engine::GameObject*)> makePassThrough;
    };
    const std::vector<Case> cases = {
        {"raycastTarget off",
         [](engine::GameObject* go) { go->GetComponent<engine::Image>()->raycastTarget = false; }},
        {"group without raycasts",
         [](engine::GameObject* go) { go->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false; }},
        {"inactive", [](engine::GameObject* go) { go->SetActive(false); }},
        {"graphic disabled",
         [](engine::GameObject* go) { go->GetComponent<engine::Image>()->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int beneathClicks = 0;
        auto* beneath = Control<Button>("Beneath", {640, 360}, {100, 100});
        beneath->onClick.AddListener([&] { ++beneathClicks; });
        // Created later, so it is drawn above the button and would take the click if it stopped
        // pointers.
        engine::GameObject* cover = Rect("Cover", {640, 360}, {300, 300});
        c.makePassThrough(cover);
        Click({640, 360});
        EXPECT_EQ(beneathClicks, 1);
        // Both are removed before the next case so that its click meets only its own pair.
        engine::Destroy(beneath->gameObject());
        engine::Destroy(cover);
        Frame();
    }
}

TEST_F(PointerTest, MaskClipsHitsOutsideItsRectangle) {
    int clicks = 0;
    engine::GameObject* view = Rect("View", {640, 360}, {100, 100});
    view->AddComponent<engine::RectMask2D>();
    // The view ends at y = 410 and the item spans 380 to 480: y = 460 is on the item but clipped,
    // while 395 lies in the strip they share.
    auto* item = Control<Button>("Item", {640, 430}, {100, 100}, view); // half outside the view
    item->onClick.AddListener([&] { ++clicks; });
    Click({640, 460}); // on the item, outside the mask
    EXPECT_EQ(clicks, 0);
    Click({640, 395}); // on the item, inside the mask
    EXPECT_EQ(clicks, 1);
}

// Enter goes to the hit object and then to its ancestors. Moving from the child to the bare panel
// sends only Child.Exit, because the panel counted as hovered all along. Crossing to an unrelated
// object sends the exit before the enter.
TEST_F(PointerTest, EnterAndExitFollowThePointer) {
    std::vector<std::string> events;
    engine::GameObject* panel = Rect("Panel", {640, 360}, {400, 400});
    panel->AddComponent<EventRecorder>(&events);
    engine::GameObject* child = Rect("Child", {640, 360}, {100, 100}, panel);
    child->AddComponent<EventRecorder>(&events);
    engine::GameObject* other = Rect("Other", {1100, 360}, {100, 100});
    other->AddComponent<EventRecorder>(&events);

    MouseTo({640, 360});
    EXPECT_EQ(events, (std::vector<std::string>{"Child.Enter", "Panel.Enter"}));
    events.clear();
    MouseTo({500, 360}); // panel only
    EXPECT_EQ(events, (std::vector<std::string>{"Child.Exit"}));
    events.clear();
    MouseTo({505, 360}); // still on the panel: nothing
    EXPECT_TRUE(events.empty());
    MouseTo({1100, 360});
    EXPECT_EQ(events, (std::vector<std::string>{"Panel.Exit", "Other.Enter"}));
    events.clear();
    MouseTo({10, 10});
    EXPECT_EQ(events, (std::vector<std::string>{"Other.Exit"}));
}

// The pointer stays put between the clicks, so Enter comes once; the number after Click is the
// running click count.
TEST_F(PointerTest, DownUpClickOrderAndDoubleClickCount) {
    std::vector<std::string> events;
    Rect("Target", {640, 360}, {100, 100})->AddComponent<EventRecorder>(&events);
    Click({640, 360});
    Click({640, 360}); // within the double-click time
    EXPECT_EQ(events, (std::vector<std::string>{"Target.Enter", "Target.Down", "Target.Up", "Target.Click1",
                                                "Target.Down", "Target.Up", "Target.Click2"}));
}

TEST_F(PointerTest, IsPointerOverUiForMouseAndTouches) {
    Rect("Panel", {640, 360}, {100, 100});
    // The id -1 stands for the mouse; touches are asked for by their finger id.
    EXPECT_FALSE(m_events->IsPointerOverGameObject(-1)); // no mouse yet
    MouseTo({640, 360});
    EXPECT_TRUE(m_events->IsPointerOverGameObject(-1));
    MouseTo({100, 100});
    EXPECT_FALSE(m_events->IsPointerOverGameObject(-1));

    m_input->TouchBegin(3, {650, 350});
    m_input->TouchBegin(4, {50, 50});
    Frame();
    EXPECT_TRUE(m_events->IsPointerOverGameObject(3));
    EXPECT_FALSE(m_events->IsPointerOverGameObject(4));
    EXPECT_FALSE(m_events->IsPointerOverGameObject(5)); // no such finger
}

// A finger hovers only while it is down: Enter arrives with Down, and Exit follows the click once
// the finger lifts. Begin and end are injected together but still take two frames.
TEST_F(PointerTest, TouchTapClicksAndEntersOnlyWhilePressed) {
    std::vector<std::string> events;
    Rect("Target", {640, 360}, {100, 100})->AddComponent<EventRecorder>(&events);
    m_input->TouchBegin(0, {640, 360});
    m_input->TouchEnd(0, {640, 360});
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"Target.Enter", "Target.Down"}));
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"Target.Enter", "Target.Down", "Target.Up", "Target.Click1",
                                                "Target.Exit"}));
}

TEST_F(PointerTest, DragStartsPastThresholdAndDropsOnTheTarget) {
    std::vector<std::string> events;
    Rect("Source", {300, 360}, {100, 100})->AddComponent<EventRecorder>(&events);
    Rect("Target", {900, 360}, {100, 100})->AddComponent<EventRecorder>(&events);
    m_input->MouseMove({300, 360});
    m_input->MouseButtonDown(0);
    Frame();
    m_input->MouseMove({305, 360}); // below the 10 px threshold
    Frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Source.BeginDrag"), 0);
    m_input->MouseMove({600, 360});
    Frame();
    m_input->MouseMove({900, 360});
    Frame();
    m_input->MouseButtonUp(0);
    Frame();
    // At x = 305 the pointer has moved 5 px, so no drag starts. At 600 it is off the source (250
    // to 350) and past the threshold: Exit, then BeginDrag and the first Drag in the same frame.
    // Drag events keep going to the source even above the target. On release the source gets Up,
    // the target Drop, and EndDrag comes last; there is no Click.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "Source.Enter", "Source.Down", "Source.Exit", "Source.BeginDrag", "Source.Drag",
                          "Target.Enter", "Source.Drag", "Source.Up", "Target.Drop", "Source.EndDrag"}));
}

} // namespace
} // namespace uitest
