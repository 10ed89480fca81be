/*
 * Turns touches, mouse and keys into state and script calls for a 3D scene. A tap is tested
 * against the UI, cast into the scene from the main camera, and the name of the object hit is
 * passed to the LuaBehaviour on the same object. A UI element can tell a click from a long press
 * by timing the hold in Update and calling one of two script functions. Another component samples
 * input each frame into public fields for others to read, and the last jitters its own local
 * position for a short time on request. The two singletons register themselves in Awake, and the
 * newest one wins.
 */
#include "presentation/SceneInput.h"

#include "binding/Function.h"
#include "binding/ScriptGuard.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/ui/EventSystem.h"

#include <array>
#include <string_view>

namespace hall {

namespace {
engine::Handle<InputContolSingleton> g_inputInstance;
engine::Handle<CameraShakeSingleton> g_shakeInstance;

// Without a current event system there is no UI to hit, so the answer is false and the press goes
// on to the scene.
bool PointerOverUi(int pointerId) {
    engine::EventSystem* events = engine::EventSystem::current();
    return events && events->IsPointerOverGameObject(pointerId);
}
} // namespace

// --- GameRayCast ---

std::vector<glm::vec3>& GameRayCast::targetDis() {
    static std::vector<glm::vec3> offsets;
    return offsets;
}

// Position in the list is the key: the first offset registered belongs to "senglinwuhui", the
// second to "buyu" and the third to "laba", so scripts must register them in that order.
void GameRayCast::AddTargetDis(const glm::vec3& dis) {
    targetDis().push_back(dis);
}

void GameRayCast::Start() {
    luaBe = gameObject()->GetComponent<LuaBehaviour>();
}

void GameRayCast::LateUpdate() {
    const int touches = engine::Input::TouchCount();
    // GetTouch is only called when a touch exists; otherwise a default Touch stands in and the
    // tests below also check the count.
    const engine::Touch first = touches > 0 ? engine::Input::GetTouch(0) : engine::Touch{};
    const bool pressed =
        engine::Input::GetMouseButtonDown(0) || (touches > 0 && first.phase == engine::TouchPhase::Began);
    if (pressed) {
        // Without a touch the mouse is the pointer; it is checked against the UI and casts no ray.
        if (PointerOverUi(touches > 0 ? first.fingerId : -1)) {
            // Leaves the whole method, so the report to the script at the end is skipped in this
            // frame too.
            return;
        }
        // Once an object has been hit, no further ray is cast until bClicked is cleared from
        // outside; this class only sets it.
        if (!bClicked) {
            if (touches > 0 && first.phase == engine::TouchPhase::Moved) {
                moved = true;
            }
            if (touches == 0) {
                moved = false;
            }
            if (touches == 1 && !moved) {
                engine::Camera* camera = engine::Camera::main();
                if (!camera) {
                    if (!m_reportedNoCamera) {
                        engine::log::Warning("GameRayCast: no main camera to cast a tap from");
                        m_reportedNoCamera = true;
                    }
                } else {
                    engine::RaycastHit hit;
                    const engine::Ray ray = camera->ScreenPointToRay(glm::vec3(first.position, 0.0f));
                    if (engine::Physics::Raycast(ray, &hit, kRayLength)) {
                        engine::GameObject* target = hit.gameObject();
                        ClickTarget = target;
                        bClicked = true;
                        static constexpr std::array<std::string_view, 3> kNamed{"senglinwuhui", "buyu",
                                                                                "laba"};
                        for (std::size_t i = 0; i < kNamed.size(); ++i) {
                            if (target->Name() != kNamed[i]) {
                                continue;
                            }
                            // The offset is in the target's local space and becomes a world
                            // position. With only two offsets registered, a hit on "laba" (index
                            // 2) warns and targetPos keeps its earlier value.
                            if (i < targetDis().size()) {
                                targetPos = target->transform()->TransformPoint(targetDis()[i]);
                            } else {
                                engine::log::Warning("GameRayCast: no offset registered for \"" +
                                                     target->Name() + "\"");
                            }
                        }
                    }
                }
            }
        }
    }
    // Runs in every LateUpdate while bClicked is set, not just in the frame of the tap. The
    // handles are resolved each time, so a destroyed target or script ends the calls.
    if (bClicked) {
        engine::GameObject* target = ClickTarget.Get();
        LuaBehaviour* behaviour = luaBe.Get();
        if (target && behaviour) {
            behaviour->OnRayCast(target->Name());
        }
    }
}

// --- LongPress ---

void LongPress::AddCallback(binding::FunctionRef func1, binding::FunctionRef func2) {
    clickCallback = std::move(func1);
    longPressCallback = std::move(func2);
}

// Starts the hold timer that Update compares with delay. OnPointerUp and OnPointerExit stop it by
// clearing isDown.
void LongPress::OnPointerDown(engine::PointerEventData&) {
    isDown = true;
    lastIsDownTime = static_cast<float>(engine::Time::Get().time);
}

void LongPress::OnPointerUp(engine::PointerEventData&) {
    isDown = false;
    longPress = false;
}

void LongPress::OnPointerExit(engine::PointerEventData&) {
    isDown = false;
}

void LongPress::OnPointerClick(engine::PointerEventData&) {
    if (!longPress && !isDown && clickCallback) {
        binding::GuardScriptCall("LongPress click", [this] { clickCallback.Call(); });
    }
}

void LongPress::Update() {
    const float now = static_cast<float>(engine::Time::Get().time);
    // The comparison is strict: pressed at 10.0 with a delay of 0.5, the long press fires in the
    // first frame later than 10.5.
    if (isDown && now - lastIsDownTime > delay) {
        lastIsDownTime = now;
        longPress = true;
        if (longPressCallback) {
            binding::GuardScriptCall("LongPress long press", [this] { longPressCallback.Call(); });
            // Ends the hold so that one press calls the script once. With no callback set, isDown
            // stays true and the timer simply restarts.
            isDown = false;
        }
    }
}

// Drops the references to the script functions together with the component.
void LongPress::OnDestroy() {
    clickCallback.Release();
    longPressCallback.Release();
}

// --- InputContolSingleton ---

InputContolSingleton* InputContolSingleton::instance() {
    return g_inputInstance.Get();
}

void InputContolSingleton::Awake() {
    g_inputInstance = this;
}

// Rebuilds the direction fields each frame. Later checks overwrite earlier ones, so a moving
// single touch beats the scroll wheel, which beats a middle button drag, which beats the keys.
// Among the keys W wins over S, A and D.
void InputContolSingleton::Update() {
    using engine::Input;
    using engine::KeyCode;
    if (Input::GetKey(KeyCode::W)) {
        MOV_DIR = MoveDirection::eFont;
    } else if (Input::GetKey(KeyCode::S)) {
        MOV_DIR = MoveDirection::eBack;
    } else if (Input::GetKey(KeyCode::A)) {
        MOV_DIR = MoveDirection::eLeft;
    } else if (Input::GetKey(KeyCode::D)) {
        MOV_DIR = MoveDirection::eRight;
    } else {
        MOV_DIR = MoveDirection::eNone;
    }
    const float x = Input::GetMouseButton(0) ? Input::GetAxis("Mouse X") : 0.0f;
    // The dead zone of 0.001 keeps tiny mouse jitter from counting as a turn. Without the left
    // button x is 0, which gives eNone.
    ROT_DIR = x > 0.001f    ? RotDirection::eClockwise
              : x < -0.001f ? RotDirection::eCounterClockwise
                            : RotDirection::eNone;
    if (Input::GetMouseButton(2)) {
        MOV_DIR = MoveDirection::eDrag;
        // The deltas are written only while dragging and are not reset afterwards, so they mean
        // something only when MOV_DIR is eDrag. The same holds for MOVE_SCROLL_Z and eScroll.
        MOVE_DELTA_X = Input::GetAxis("Mouse X");
        MOVE_DELTA_Y = Input::GetAxis("Mouse Y");
    }
    const float scroll = Input::GetAxis("Mouse ScrollWheel");
    if (scroll != 0) {
        MOV_DIR = MoveDirection::eScroll;
        MOVE_SCROLL_Z = scroll;
    }
    if (Input::TouchCount() == 1) {
        const engine::Touch touch = Input::GetTouch(0);
        if (touch.phase == engine::TouchPhase::Moved) {
            MOV_DIR = MoveDirection::eDrag;
            // Scales the touch movement down: a delta of 30 becomes 0.3.
            MOVE_DELTA_X = touch.deltaPosition.x * 0.01f;
            MOVE_DELTA_Y = touch.deltaPosition.y * 0.01f;
        }
    }
    ACTION_COMMAND = Input::GetMouseButton(0) ? ActionCommand::eClick : ActionCommand::eNone;
}

// --- CameraShakeSingleton ---

CameraShakeSingleton* CameraShakeSingleton::instance() {
    return g_shakeInstance.Get();
}

void CameraShakeSingleton::Awake() {
    g_shakeInstance = this;
    // The rest position is captured once, and every shake is an offset from it, so shakes never
    // add up to a drift.
    oriPos = transform()->LocalPosition();
}

void CameraShakeSingleton::Update() {
    // From 5 seconds on the component leaves the position alone. The default smShakeTime of 1000
    // therefore means idle until DoSmallShake sets it to 0. smShakeTimeLen must stay below 5 for
    // the restoring branch to run.
    if (smShakeTime >= 5.0f) {
        return;
    }
    if (smShakeTime < smShakeTimeLen) {
        const glm::vec3 r(engine::Random::Range(-0.1f, 0.1f), engine::Random::Range(-0.1f, 0.1f),
                          engine::Random::Range(-0.1f, 0.1f));
        // With the default radius of 2 each axis moves by at most 0.2 from the rest position.
        transform()->SetLocalPosition(oriPos + r * radius);
    } else {
        // Puts the object back after the shake and holds it there until the 5 second mark,
        // overriding other changes to its local position meanwhile.
        transform()->SetLocalPosition(oriPos);
    }
    smShakeTime += static_cast<float>(engine::Time::Get().deltaTime);
}

} // namespace hall
