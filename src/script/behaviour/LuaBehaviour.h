#pragma once
// LuaBehaviour: the component that turns a scene object into a script object. Every moment of its
// life, the pointer events it receives and the UI control events bound through it are forwarded to
// script functions found by name (module = luaObjName, else the object's name without "(Clone)").
// The host keeps no script state for it beyond the bound function references, which it releases at
// destruction. GameManager derives from it: the moments are virtual, and a derived class that
// overrides one calls the LuaBehaviour version to keep the forwarding.

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "engine/physics/Physics.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hall {

class LuaBehaviour : public View,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler,
                     public engine::IDropHandler,
                     public engine::IPointerClickHandler,
                     public engine::ICollisionReceiver {
public:
    LuaBehaviour() = default;
    ~LuaBehaviour() override;

    // --- state (host-only: buttons, OnEvents) ---
    /// Filled only by CheckEvents, emptied by RemoveClick.
    std::map<std::string, binding::FunctionRef> buttons;
    /// Every function a binding operation attached; ClearClick releases them and leaves null places.
    std::vector<binding::FunctionRef> OnEvents;

    /// The gate: while false no script function is called through CallMethod. Nothing closes it again.
    static bool initialize;
    /// The component created most recently; null once that one is destroyed.
    static LuaBehaviour* instance;

    /// "Module.Function" called each frame with the object instead of the own "Update" (ungated).
    std::string luaUpdateFunction;
    /// The module that receives "OnTriggerEnter" for this object (ungated); empty: none.
    std::string triggerObjName;
    /// Overrides the module name.
    std::string luaObjName;

    /// The module this component talks to: luaObjName, else the object's name.
    std::string ModuleName() const;
    /// Calls module.func(args...) when the gate is open; nullopt otherwise or when there is no such
    /// function. A script error is logged and answers nullopt.
    std::optional<binding::Values> CallMethod(std::string_view func,
                                              std::span<const binding::Value> args = {});
    template <class... Args>
    requires(sizeof...(Args) > 0 && (std::is_constructible_v<binding::Value, Args&&> &&
                                     ...)) std::optional<binding::Values> CallMethod(std::string_view func,
                                                                                     Args&&... args) {
        const binding::Value values[] = {binding::Value(std::forward<Args>(args))...};
        return CallMethod(func, std::span<const binding::Value>(values));
    }

    // --- entry points for scene data and scripts ---
    void OnClick();
    void OnClickEvent(engine::GameObject* go);
    void AnimationOnStateEnter(engine::Animator* animator, const engine::AnimatorStateInfo& stateInfo,
                               int layerIndex);
    void AnimationOnStateExit(engine::Animator* animator, const engine::AnimatorStateInfo& stateInfo,
                              int layerIndex);
    void AnimationOnStateMove(engine::Animator* animator, const engine::AnimatorStateInfo& stateInfo,
                              int layerIndex);
    /// Turns the object 12 degrees about its own up axis, then calls the script.
    void AnimationOnPlyerOver(const std::string& str);
    /// Called by the touch ray caster.
    void OnRayCast(const std::string& name);
    void OnLoadSceneFinish();
    void OnLoadScenePercent(float per);

    // --- engine events ---
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnDrop(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnTriggerEnter(engine::Collider& other) override;

    // --- binding operations (script functions on controls of go) ---
    void AddClick(engine::GameObject* go, binding::FunctionRef f);
    void AddValueChangeEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddEndEditEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddScrollbarEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddToggleEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddSliderEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddScrollRectValueChangeEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerClickEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerDownEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerEnterEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerExitEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerUpEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerSelectEvent(engine::GameObject* go, binding::FunctionRef f);
    void AddTriggerUpdateSelectEvent(engine::GameObject* go, binding::FunctionRef f);

    /// Clears go's six pointer slots other than onClick.
    void RemoveTriggerEvent(engine::GameObject* go);
    /// Releases and removes the entry of `buttons` keyed by go's bare name, if any.
    void RemoveClick(engine::GameObject* go);
    /// Releases every function in OnEvents (places stay, as null); listeners stay attached but inert.
    void ClearClick();
    /// Registers f in `buttons` under go's name + the entry count; refuses a duplicate (logged).
    bool CheckEvents(engine::GameObject* go, binding::FunctionRef f);

    void AddTriggerEvent(const std::string& objName) { triggerObjName = objName; }
    void AddAnimatorEvent(engine::GameObject* go, const std::string& animName, float time,
                          binding::FunctionRef f);
    void RemoveAnimatorEvent(engine::GameObject* go, const std::string& animName, float time);
    void SetSpineGreAnimation(engine::GameObject* go, int clipindex, const std::string& clipname, bool loop);
    void SetSpineGreAnimationTimeScale(engine::GameObject* go, float time);
    void SetCopyString(const std::string& copyString);
    void OpenTouchScreenKeyboard();

    /// Util.AddLuaBehaviourUpdate / Util.SetLuaBehaviourLuaObjName: set the field of go's component.
    static void AddLuaBehaviourUpdate(engine::GameObject* go, const std::string& up);
    static void SetLuaBehaviourLuaObjName(engine::GameObject* go, const std::string& name);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    /// The custom per-frame call: luaUpdateFunction split at "." (no "." makes no call).
    void CallCustomUpdate();
    /// The destruction steps before "OnDestroy": ClearClick, the memory clean-up, the log line.
    void ReleaseForDestroy();
    /// Util.ClearMemory's work: engine assets are freed by reference, so a full script collection
    /// drops the last references that scripts held.
    static void ClearMemory();

private:
    void CallWithEventData(std::string_view func, const engine::PointerEventData& eventData);
    void CallAnimationState(std::string_view func, engine::Animator* animator,
                            const engine::AnimatorStateInfo& stateInfo, int layerIndex);
    /// Records f in OnEvents (binding operations).
    void Record(const binding::FunctionRef& f) { OnEvents.push_back(f); }
};

} // namespace hall
