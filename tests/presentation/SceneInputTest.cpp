/*
 * Drives the scene ray caster, the long-press button, the input sampler and the camera shake with
 * simulated input and frames of chosen length. The tests build their objects through the shared
 * fixture, send touches, keys or calls, step frames so that the components react, and then read
 * public fields or what script callbacks recorded. Some state outlives a step or a table row, such
 * as the ray caster's offset list and the keys held down, so the order of steps inside a test
 * matters.
 */
#include "presentation/SceneInput.h"

#include "PresentationFixture.h"
#include "engine/Transform.h"
#include "engine/graphics/Camera.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Graphic.h"

namespace {

using presentationtest::ExpectNear;

/// A camera tagged MainCamera at (0, 0, -10) looking along +z, a box at `boxAt` named `boxName`,
/// and a script-bound object carrying the ray caster whose module records every report.
class GameRayCastTest : public presentationtest::PresentationFixture {
protected:
    // Must run before ScreenOf, Reports or the input steps, since camera and caster are null until
    // then. The default box sits off the screen centre at x = 3, and the closing Frame() lets the
    // new objects start before a touch arrives.
    void SetUpScene(const char* boxName = "laba", glm::vec3 boxAt = {3, 0, 0}) {
        engine::Screen::SetResolution(1280, 720);
        engine::GameObject* camObject = Make("Main Camera", {0, 0, -10});
        camObject->SetTag("MainCamera");
        camera = camObject->AddComponent<engine::Camera>();
        box = Make(boxName, boxAt);
        box->AddComponent<engine::BoxCollider>();
        Run("HallScene = {reports = {}}\n"
            "function HallScene.OnRayCast(name) table.insert(HallScene.reports, name) end");
        engine::GameObject* scene = Make("HallScene");
        scene->AddComponent<hall::LuaBehaviour>();
        caster = scene->AddComponent<hall::GameRayCast>();
        Frame();
    }
    int Reports() { return static_cast<int>(Run("return #HallScene.reports").at(0).AsNumber()); }
    glm::vec2 ScreenOf(glm::vec3 world) { return glm::vec2(camera->WorldToScreenPoint(world)); }

    engine::Camera* camera = nullptr;
    engine::GameObject* box = nullptr;
    hall::GameRayCast* caster = nullptr;
};

TEST_F(GameRayCastTest, ATapOnASceneObjectReachesTheScriptEveryFrameFromTheHitOn) {
    // The offset list is static and keeps its entries between tests, so it is emptied before the
    // three additions fix what each index holds.
    hall::GameRayCast::targetDis().clear();
    Run("LuaFramework.Util.AddTargetDis({x=0,y=0,z=0}); LuaFramework.Util.AddTargetDis({x=0,y=1,z=0});"
        "LuaFramework.Util.AddTargetDis({x=0,y=0,z=2})");
    SetUpScene("laba");
    m_input->TouchBegin(0, ScreenOf({3, 0, 0}));
    Frame();
    EXPECT_TRUE(caster->bClicked);
    EXPECT_EQ(caster->ClickTarget.Get(), box);
    EXPECT_EQ(Run("return HallScene.reports[1]").at(0).AsString(), "laba");
    ExpectNear(caster->targetPos, {3, 0, 2}); // the third offset, from the hit object's space
    m_input->TouchEnd(0, ScreenOf({3, 0, 0}));
    // One report came from the frame of the hit; three more frames after the finger lifts make 4.
    Frames(3, 1.0 / 60);
    EXPECT_EQ(Reports(), 4); // the report repeats every frame
    engine::Destroy(box);
    // The count is taken after this frame, so the test does not depend on whether the frame that
    // removes the box still reports.
    Frame();
    const int afterDestroy = Reports();
    Frame();
    EXPECT_EQ(Reports(), afterDestroy); // a destroyed target reads as none: no report
}

TEST_F(GameRayCastTest, NoRayForAMissTwoFingersAMousePressOrATapOnTheUi) {
    SetUpScene("Table");
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    // Made by the last case and not removed afterwards, so a case added behind it would also be
    // covered by the panel.
    engine::GameObject* panel = nullptr;
    const Case cases[] = {
        {"miss",
         [&] {
             // The middle of the 1280 by 720 screen: the ray runs along x = 0 and passes the box
             // at x = 3.
             m_input->TouchBegin(0, {640, 360});
         }},
        {"two fingers",
         [&] {
             m_input->TouchBegin(0, ScreenOf({3, 0, 0}));
             m_input->TouchBegin(1, {100, 100});
         }},
        {"mouse without a touch",
         [&] {
             m_input->MouseMove(ScreenOf({3, 0, 0}));
             m_input->MouseButtonDown(0);
         }},
        {"over the UI",
         [&] {
             panel = Make("Panel");
             panel->transform()->SetParent(canvas->transform(), false);
             panel->AddComponent<engine::RectTransform>()->sizeDelta = {2000, 2000};
             panel->AddComponent<engine::Image>();
             m_input->TouchBegin(0, ScreenOf({3, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.press();
        Frame();
        EXPECT_FALSE(caster->bClicked);
        EXPECT_EQ(Reports(), 0);
        // Lets go of whatever a case may have pressed, so that the next one starts without held
        // input.
        m_input->TouchEnd(0, {0, 0});
        m_input->TouchEnd(1, {0, 0});
        m_input->MouseButtonUp(0);
        Frame();
        Frame();
    }
}

TEST_F(GameRayCastTest, ANamedHitWithoutItsOffsetKeepsThePositionAndSaysWhy) {
    hall::GameRayCast::targetDis().clear();
    SetUpScene("buyu");
    m_input->TouchBegin(0, ScreenOf({3, 0, 0}));
    Frame();
    EXPECT_TRUE(caster->bClicked);
    // The hit still counts, but with an empty offset list the target position stays at its zero
    // start value.
    ExpectNear(caster->targetPos, {0, 0, 0});
    EXPECT_TRUE(log.Contains("no offset registered for \"buyu\"", engine::LogType::Warning));
}

class LongPressTest : public presentationtest::PresentationFixture {
protected:
    LongPressTest() {
        Run("presses = {}\n"
            "function onClick() table.insert(presses, 'click') end\n"
            "function onLong() table.insert(presses, 'long') end");
        press = Make("Button")->AddComponent<hall::LongPress>();
        Run("Engine.GameObject.Find('Button'):GetComponent('LongPress'):AddCallback(onClick, onLong)");
    }
    std::string Presses() { return Run("return table.concat(presses, ',')").at(0).AsString(); }
    engine::PointerEventData data{nullptr};
    hall::LongPress* press = nullptr;
};

TEST_F(LongPressTest, ALongPressFiresOnceAndSwallowsTheClick) {
    press->OnPointerDown(data);
    // 0.4 s, still short of the threshold; the two frames below bring it to 0.6 s, so the check
    // does not rest on hitting 0.5 s exactly.
    Frames(4, 0.1);
    EXPECT_EQ(Presses(), "");
    Frames(2, 0.1); // more than 0.5 s down
    EXPECT_EQ(Presses(), "long");
    Frames(20, 0.1); // the finger stays down
    EXPECT_EQ(Presses(), "long");
    press->OnPointerClick(data); // the click that ends a long press does nothing
    press->OnPointerUp(data);
    EXPECT_EQ(Presses(), "long");
}

TEST_F(LongPressTest, AShortPressIsAClick) {
    press->OnPointerDown(data);
    Frames(2, 0.1);
    press->OnPointerUp(data);
    press->OnPointerClick(data);
    Frames(10, 0.1);
    EXPECT_EQ(Presses(), "click");
}

class InputSamplingTest : public presentationtest::PresentationFixture {};

TEST_F(InputSamplingTest, LaterStepsOverrideEarlierOnes) {
    auto* sampler = Make("Input")->AddComponent<hall::InputContolSingleton>();
    EXPECT_EQ(hall::InputContolSingleton::instance(), sampler);
    struct Case {
        const char* name;
        std::function<void()> act;
        hall::MoveDirection move;
        hall::ActionCommand action;
    };
    // The rows build on each other: nothing is released between them. S outranks A, W outranks S,
    // the held middle button overrides the keys, and the wheel overrides the button for its one
    // frame; in the last row the drag is back because the middle button is still down.
    const Case cases[] = {
        {"nothing", [] {}, hall::MoveDirection::eNone, hall::ActionCommand::eNone},
        {"S and A: the first match wins",
         [&] {
             m_input->KeyDown(engine::KeyCode::S);
             m_input->KeyDown(engine::KeyCode::A);
         },
         hall::MoveDirection::eBack, hall::ActionCommand::eNone},
        {"W as well", [&] { m_input->KeyDown(engine::KeyCode::W); }, hall::MoveDirection::eFont,
         hall::ActionCommand::eNone},
        {"the middle button drags", [&] { m_input->MouseButtonDown(2); }, hall::MoveDirection::eDrag,
         hall::ActionCommand::eNone},
        {"the wheel beats the drag",
         [&] {
             m_input->MouseScroll({0, 1});
         },
         hall::MoveDirection::eScroll, hall::ActionCommand::eNone},
        {"the primary button clicks", [&] { m_input->MouseButtonDown(0); }, hall::MoveDirection::eDrag,
         hall::ActionCommand::eClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Frame();
        EXPECT_EQ(sampler->MOV_DIR, c.move);
        EXPECT_EQ(sampler->ACTION_COMMAND, c.action);
    }
    EXPECT_NEAR(sampler->MOVE_SCROLL_Z, 0.1f, 1e-6f); // kept after the wheel stopped
    // One finger moving: a drag with the movement in hundredths of a pixel.
    m_input->MouseButtonUp(0);
    // W, S and A are still held, so a drag below has to come from the finger and beat the keys.
    m_input->MouseButtonUp(2);
    m_input->TouchBegin(3, {100, 100});
    Frame();
    // From (100, 100) to (150, 80): 50 / 100 = 0.5 and -20 / 100 = -0.2.
    m_input->TouchMove(3, {150, 80});
    Frame();
    EXPECT_EQ(sampler->MOV_DIR, hall::MoveDirection::eDrag);
    EXPECT_NEAR(sampler->MOVE_DELTA_X, 0.5f, 1e-5f);
    EXPECT_NEAR(sampler->MOVE_DELTA_Y, -0.2f, 1e-5f);
    engine::Destroy(sampler->gameObject());
    Frame();
    EXPECT_EQ(hall::InputContolSingleton::instance(), nullptr);
}

class CameraShakeTest : public presentationtest::PresentationFixture {};

TEST_F(CameraShakeTest, ShakesOneSecondHoldsUntilFiveAndThenLetsGo) {
    engine::GameObject* cam = Make("Cam", {1, 2, 3});
    cam->AddComponent<hall::CameraShakeSingleton>();
    Frames(3, 0.1);
    ExpectNear(cam->transform()->LocalPosition(), {1, 2, 3}); // no shake requested yet
    Run("LuaFramework.Util.DoSmallShake()");
    // An offset may be zero in a single frame, so movement is asked for once over the whole second
    // while the 0.2 limit per axis is checked each frame.
    bool moved = false;
    for (int i = 0; i < 10; ++i) { // the first second
        Frame(0.1);
        const glm::vec3 d = cam->transform()->LocalPosition() - glm::vec3(1, 2, 3);
        EXPECT_LE(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}), 0.2f + 1e-5f);
        moved = moved || glm::length(d) > 0;
    }
    EXPECT_TRUE(moved);
    Frames(30, 0.1); // 4 s in: held at the original position
    // Moving the camera away shows the hold is active: the next frame, 4.1 s in, has to put it
    // back.
    cam->transform()->SetLocalPosition({9, 9, 9});
    Frame(0.1);
    ExpectNear(cam->transform()->LocalPosition(), {1, 2, 3});
    Frames(20, 0.1); // past 6 s: left alone
    cam->transform()->SetLocalPosition({9, 9, 9});
    Frame(0.1);
    ExpectNear(cam->transform()->LocalPosition(), {9, 9, 9});
    engine::Destroy(cam);
    Frame();
    Run("LuaFramework.Util.DoSmallShake()"); // no instance: nothing happens
}

} // namespace
