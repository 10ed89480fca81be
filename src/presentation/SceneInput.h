#pragma once
// Touch and input in 3D scenes: the tap ray caster that reports the object hit to the scene's script
// (GameRayCast), tap versus long press on a UI element (LongPress), per-frame sampling of keys,
// mouse and a one-finger drag (InputContolSingleton), and a short shake of the object it sits on
// (CameraShakeSingleton). Class-level references are weak: a destroyed component reads as none.

#include "binding/Value.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/ui/EventInterfaces.h"
#include "script/behaviour/LuaBehaviour.h"

#include <glm/glm.hpp>
#include <vector>

namespace hall {

class GameRayCast : public engine::Component {
public:
    /// Longest ray cast for a tap.
    static constexpr float kRayLength = 1073741824.0f; // 2^30

    bool moved = false;
    engine::Handle<engine::GameObject> ClickTarget;
    bool bClicked = false;
    glm::vec3 targetPos{0.0f};
    engine::Handle<LuaBehaviour> luaBe;

    /// Offsets registered by the scripts, in order; lives for the process and only grows.
    static std::vector<glm::vec3>& targetDis();
    static void AddTargetDis(const glm::vec3& dis);

protected:
    void Start() override;
    void LateUpdate() override;

private:
    bool m_reportedNoCamera = false;
};

class LongPress : public engine::Component,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IPointerExitHandler,
                  public engine::IPointerClickHandler {
public:
    float delay = 0.5f;
    bool isDown = false;
    float lastIsDownTime = 0;
    bool longPress = false;
    binding::FunctionRef clickCallback;
    binding::FunctionRef longPressCallback;

    void AddCallback(binding::FunctionRef func1, binding::FunctionRef func2);

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

protected:
    void Update() override;
    void OnDestroy() override;
};

enum class MoveDirection { eNone = 0, eFont = 1, eBack = 2, eLeft = 3, eRight = 4, eDrag = 5, eScroll = 6 };
enum class RotDirection { eNone = 0, eClockwise = 1, eCounterClockwise = 2 };
enum class ActionCommand { eNone = 0, eClick = 1 };

class InputContolSingleton : public engine::Component {
public:
    /// The component created most recently; null once it is destroyed.
    static InputContolSingleton* instance();

    MoveDirection MOV_DIR = MoveDirection::eNone;
    RotDirection ROT_DIR = RotDirection::eNone;
    ActionCommand ACTION_COMMAND = ActionCommand::eNone;
    bool TRIGGER_FIRE = false;
    float MOVE_DELTA_X = 0;
    float MOVE_DELTA_Y = 0;
    float MOVE_SCROLL_Z = 0;

protected:
    void Awake() override;
    void Update() override;
};

class CameraShakeSingleton : public engine::Component {
public:
    /// The component created most recently; null once it is destroyed.
    static CameraShakeSingleton* instance();

    float radius = 2.0f;
    float smShakeTimeLen = 1.0f;
    float smShakeTime = 1000.0f;
    glm::vec3 oriPos{0.0f};

    void DoSmallShake() { smShakeTime = 0; }

protected:
    void Awake() override;
    void Update() override;
};

} // namespace hall
