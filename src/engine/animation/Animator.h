#pragma once
// The animator component: runs a controller's state machine on its object, plays the current state's
// clip, writes its curves and sends its events to the object's components (IAnimationEventReceiver).
// Components of the object that implement IAnimatorStateReceiver hear state entries, updates and exits.
// States switch without blending: a cross-fade is a plain switch.

#include "engine/Component.h"
#include "engine/animation/AnimationSystem.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "engine/animation/ClipPlayhead.h"

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Animator;

/// Hears the state changes of the animator on the same object.
class IAnimatorStateReceiver {
public:
    virtual ~IAnimatorStateReceiver() = default;
    virtual void OnAnimatorStateEnter(Animator&, const AnimatorStateInfo&, int /*layerIndex*/) {}
    virtual void OnAnimatorStateUpdate(Animator&, const AnimatorStateInfo&, int /*layerIndex*/) {}
    virtual void OnAnimatorStateExit(Animator&, const AnimatorStateInfo&, int /*layerIndex*/) {}
};

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

class Animator : public Component, public AnimatedComponent {
public:
    static int StringToHash(std::string_view name) { return AnimatorStringToHash(name); }

    const AnimatorControllerPtr& runtimeAnimatorController() const { return m_controller; }
    /// Replaces the controller; the animator restarts in its default state with default parameters.
    void SetRuntimeAnimatorController(AnimatorControllerPtr controller);

    float speed() const { return m_speed; }
    /// Non-finite speeds are refused (error line).
    void SetSpeed(float speed);
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate; // kept for scripts; headless
    bool applyRootMotion = false;                                         // kept for scripts
    int layerCount() const { return 1; }
    bool isInitialized() const { return m_controller != nullptr; }

    /// Switches to the state at the next step; normalizedTime < 0 (the default) starts it from 0.
    /// layer must be -1 or 0. An unknown state logs a warning and changes nothing.
    void Play(std::string_view stateName, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());
    void Play(int stateHash, int layer = -1, float normalizedTime = -std::numeric_limits<float>::infinity());
    /// As Play: states do not blend.
    void CrossFade(std::string_view stateName, float transitionDuration, int layer = -1,
                   float normalizedTime = -std::numeric_limits<float>::infinity());
    bool HasState(int layer, int stateHash) const;

    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    /// The current state (an empty info before the first step or without a controller).
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    /// The next state of a blend; states do not blend, so always empty.
    AnimatorStateInfo GetNextAnimatorStateInfo(int /*layer*/ = 0) const { return {}; }
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer = 0) const;
    bool IsInTransition(int /*layer*/ = 0) const { return false; }
    /// Name of the current state (empty when none).
    std::string CurrentStateName() const;

    /// Back to the default state and default parameters at the next step.
    void Rebind();
    /// Steps the animator by deltaTime seconds now (also while disabled), as a frame would.
    void Advance(float deltaTime);

    void StepAnimation(double deltaTime, double unscaledDeltaTime) override;
    bool SteppedInFixedStep() const override { return updateMode == AnimatorUpdateMode::AnimatePhysics; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct ParameterValue {
        AnimatorParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct PendingPlay {
        int state;
        float normalizedTime;
    };

    void ResetParameters();
    ParameterValue* FindParameter(std::string_view name, AnimatorParameterType wanted, const char* op);
    const ParameterValue* FindParameter(std::string_view name) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    /// Leaves the current state (if any) and enters state, telling the receivers; false when the
    /// animator was changed meanwhile (a receiver replaced the controller or played another state).
    bool EnterState(int state, float normalizedTime);
    bool CheckTransitions();
    AnimatorStateInfo StateInfo(int state) const;
    template <class Fn>
    void NotifyReceivers(Fn&& fn);
    void SendEvents(std::vector<AnimationEvent>& fired);

    AnimatorControllerPtr m_controller;
    float m_speed = 1;
    int m_state = -1;
    std::unique_ptr<PendingPlay> m_pending;
    ClipPlayhead m_playhead;
    std::unordered_map<std::string, ParameterValue> m_parameters;
    std::uint64_t m_generation = 0; // changes whenever the state is switched from outside a step
    std::set<std::string> m_warned;
    std::shared_ptr<AnimationSystem> m_system;
};

} // namespace engine
