// Input state per frame: keys, mouse, axes, touches and the on-screen keyboard.

#include "engine/input/Input.h"

#include "UiFixture.h"
#include "engine/input/TouchScreenKeyboard.h"

#include <atomic>
#include <thread>
#include <tuple>

namespace uitest {
namespace {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

// Checks how raw input becomes per-frame state. The tests inject events through m_input, which
// waits until Frame() to apply them, and then read the static Input queries or the on-screen
// keyboard. Changes that would hide each other, such as a press and its release, are spread over
// several frames, so the number of Frame() calls between two checks is part of what is tested.
class InputTest : public UiFixture {};

// The lambda samples the three queries together, so each step compares a whole state: a press
// gives held and down for one frame, then held alone, and the release gives up alone for one
// frame.
TEST_F(InputTest, KeyDownAndUpAreTrueExactlyInTheFrameOfTheChange) {
    using Seen = std::tuple<bool, bool, bool>; // held, down, up
    auto seen = [] {
        return Seen{Input::GetKey(KeyCode::Escape), Input::GetKeyDown(KeyCode::Escape),
                    Input::GetKeyUp(KeyCode::Escape)};
    };
    m_input->KeyDown(KeyCode::Escape);
    EXPECT_EQ(seen(), (Seen{false, false, false})); // not before the next frame
    Frame();
    EXPECT_EQ(seen(), (Seen{true, true, false}));
    Frame();
    EXPECT_EQ(seen(), (Seen{true, false, false}));
    m_input->KeyDown(KeyCode::Escape); // a repeat while held is no new press
    Frame();
    EXPECT_EQ(seen(), (Seen{true, false, false}));
    m_input->KeyUp(KeyCode::Escape);
    Frame();
    EXPECT_EQ(seen(), (Seen{false, false, true}));
    Frame();
    EXPECT_EQ(seen(), (Seen{false, false, false}));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown("escape") == false);
}

// A button change closes the batch for a frame: frame one takes the move to (10, 20) and the
// press, frame two the release, frame three the move to (30, 40). If they were merged, a fast
// click would be invisible to code that polls once per frame.
TEST_F(InputTest, PressAndReleaseBetweenTwoFramesAreSeenInTwoFrames) {
    m_input->MouseMove({10, 20});
    m_input->MouseButtonDown(0);
    m_input->MouseButtonUp(0);
    m_input->MouseMove({30, 40}); // after a button change: waits for a frame of its own
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(10, 20, 0));
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(10, 20, 0)); // released where it was pressed
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(30, 40, 0));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.0f); // 20 px x 0.1
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 2.0f);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputTest, AxesFromKeysAndWheel) {
    LogCapture log;
    m_input->KeyDown(KeyCode::D);
    m_input->KeyDown(KeyCode::DownArrow);
    // The wheel is scaled by 0.1 like the mouse axes, so a scroll of 2 reads as 0.2.
    m_input->MouseScroll({0, 2});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
    // D is still held, so the two directions cancel: 1 - 1 = 0.
    m_input->KeyDown(KeyCode::LeftArrow);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f); // the wheel lasts one frame
    EXPECT_FLOAT_EQ(Input::GetAxis("Jump"), 0.0f);
    EXPECT_TRUE(log.Contains("Input axis \"Jump\" is not set up", engine::LogType::Error));
}

TEST_F(InputTest, TouchesGoThroughTheirPhases) {
    m_input->TouchBegin(7, {100, 100});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    m_input->TouchMove(7, {130, 90});
    m_input->TouchBegin(8, {500, 500});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // (130, 90) minus (100, 100). rawPosition keeps the point where the finger went down.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(30, -10));
    EXPECT_EQ(Input::GetTouch(0).rawPosition, glm::vec2(100, 100));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    m_input->TouchEnd(7, {130, 90});
    m_input->TouchCancel(8);
    Frame();
    // Finished touches stay in the list for one frame so that their last phase can be read, and
    // are gone in the next.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

// One finger id can show only one phase per frame, so three events injected together need three
// frames, and the new touch at (50, 50) appears only in the third.
TEST_F(InputTest, TouchEndAndNewBeginOfOneFingerUseSeparateFrames) {
    m_input->TouchBegin(1, {10, 10});
    m_input->TouchEnd(1, {10, 10});
    m_input->TouchBegin(1, {50, 50});
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(50, 50));
}

TEST_F(InputTest, BadInjectionsAreRefusedWithAnError) {
    LogCapture log;
    m_input->MouseButtonDown(9);
    m_input->MouseMove({NAN, 1});
    m_input->TouchMove(3, {1, 1}); // a finger that is not down
    Frame();
    EXPECT_TRUE(log.Contains("mouse button 9 out of range", engine::LogType::Error));
    EXPECT_TRUE(log.Contains("mouse position must be finite", engine::LogType::Error));
    EXPECT_TRUE(log.Contains("finger 3 is not down", engine::LogType::Warning));
    EXPECT_FALSE(Input::MousePresent());
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0); // out of range: a default touch
    EXPECT_TRUE(log.Contains("index 0 out of range", engine::LogType::Error));
}

TEST_F(InputTest, OnScreenKeyboardTakesTypedTextUntilDone) {
    auto keyboard = engine::TouchScreenKeyboard::Open("");
    EXPECT_TRUE(keyboard->Active());
    m_input->TypeText("ab\bc");
    Frame();
    // The backspace deletes the character before it: "ab" becomes "a", then "c" gives "ac".
    // InputString keeps the raw characters, backspace included.
    EXPECT_EQ(keyboard->Text(), "ac");
    EXPECT_EQ(Input::InputString(), "ab\bc");
    m_input->KeyboardDone();
    // Queued behind the close in the same frame; the order of injection decides that this text no
    // longer reaches the keyboard.
    m_input->TypeText("ignored");
    Frame();
    EXPECT_TRUE(keyboard->Done());
    EXPECT_EQ(keyboard->Text(), "ac");

    auto first = engine::TouchScreenKeyboard::Open("x");
    auto second = engine::TouchScreenKeyboard::Open("y");
    // Opening the second keyboard takes the focus from the first at once, with no frame in
    // between.
    EXPECT_EQ(first->GetStatus(), engine::TouchScreenKeyboard::Status::LostFocus);
    EXPECT_TRUE(second->Active());
}

TEST_F(InputTest, PressesInjectedFromAnotherThreadAreAllSeen) {
    constexpr int kPresses = 200;
    std::atomic<bool> done{false};
    std::thread injector([&] {
        for (int i = 0; i < kPresses; ++i) {
            m_input->KeyDown(KeyCode::Space);
            m_input->KeyUp(KeyCode::Space);
        }
        done = true;
    });
    int downs = 0;
    int ups = 0;
    int idleFrames = 0;
    // Frames until the injector is done and two frames in a row saw nothing new.
    while (idleFrames < 2) {
        Frame();
        downs += Input::GetKeyDown(KeyCode::Space);
        ups += Input::GetKeyUp(KeyCode::Space);
        bool changed = Input::GetKeyDown(KeyCode::Space) || Input::GetKeyUp(KeyCode::Space);
        // The flag can be set just after Frame() has taken the queue, leaving the last events
        // pending while this frame shows no change. One quiet frame is therefore not enough; a
        // second one would pick them up and reset the count to 0.
        idleFrames = done && !changed ? idleFrames + 1 : 0;
    }
    injector.join();
    EXPECT_EQ(downs, kPresses);
    EXPECT_EQ(ups, kPresses);
}

// The queries are static and must cope with having no current input system: frames still run and
// keys read as not held.
TEST_F(InputTest, InputSystemDestroyedBeforeItsEngineLeavesFramesRunning) {
    m_input.reset();
    EXPECT_EQ(engine::InputSystem::Current(), nullptr);
    Frame();
    Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
}

} // namespace
} // namespace uitest
