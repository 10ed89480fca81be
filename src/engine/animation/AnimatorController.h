#pragma once
// The state machine an animator runs: parameters, states (each playing one clip) and transitions
// taken on conditions or at an exit time. One layer. Scene data form:
//   {"name": "Fish", "defaultState": "Swim",
//    "parameters": [{"name": "die", "type": "Trigger"}, {"name": "speed", "type": "Float", "default": 1}],
//    "clips": [<clip>, ...],
//    "states": [{"name": "Swim", "clip": "swim", "speed": 1, "tag": "",
//                "transitions": [{"to": "Die", "hasExitTime": false, "exitTime": 1,
//                                 "conditions": [{"parameter": "die", "mode": "If"}]}]}],
//    "anyStateTransitions": [<transition>, ...]}
// Condition modes: If, IfNot (bool and trigger), Greater, Less (numbers), Equals, NotEqual (ints).

#include "engine/animation/AnimationClip.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string destination;
    bool hasExitTime = false;
    float exitTime = 1;                        // normalised time of the source state
    std::vector<AnimatorCondition> conditions; // all must hold
};

struct AnimatorStateDef {
    std::string name;
    AnimationClipPtr clip;
    float speed = 1;
    std::string tag;
    std::vector<AnimatorTransition> transitions;
};

/// A controller asset; animators share it (and its clips) without copying.
class RuntimeAnimatorController {
public:
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    /// Every distinct clip used by the states (and the listed clips), in first-use order.
    const std::vector<AnimationClipPtr>& AnimationClips() const { return m_clips; }
    const std::vector<AnimatorStateDef>& States() const { return m_states; }
    const std::vector<AnimatorTransition>& AnyStateTransitions() const { return m_anyState; }
    const std::vector<AnimatorParameter>& Parameters() const { return m_parameters; }
    /// The default state's index, or -1 without states.
    int DefaultState() const { return m_states.empty() ? -1 : m_default; }
    /// Index of the state with this name, or -1.
    int FindState(std::string_view name) const;
    /// Index of the state whose short-name or full-path hash is given, or -1.
    int FindStateByHash(int hash) const;

    // Building by code.
    void AddClip(AnimationClipPtr clip);
    int AddState(AnimatorStateDef state);
    void AddAnyStateTransition(AnimatorTransition transition) { m_anyState.push_back(std::move(transition)); }
    void AddParameter(AnimatorParameter parameter);
    /// False when no state has the name.
    bool SetDefaultState(std::string_view name);

    /// Parses the scene-data form; throws FieldError when malformed (unknown clip, state or
    /// parameter names included).
    static std::shared_ptr<RuntimeAnimatorController> FromJson(const nlohmann::json& j);

private:
    std::string m_name;
    std::vector<AnimationClipPtr> m_clips;
    std::vector<AnimatorStateDef> m_states;
    std::vector<AnimatorTransition> m_anyState;
    std::vector<AnimatorParameter> m_parameters;
    int m_default = 0;
};

using AnimatorControllerPtr = std::shared_ptr<RuntimeAnimatorController>;

namespace fields {
template <>
struct Traits<AnimatorControllerPtr> {
    static constexpr FieldKind kind = FieldKind::Json;
    /// null for a JSON null, else RuntimeAnimatorController::FromJson.
    static AnimatorControllerPtr Read(const nlohmann::json& j, FieldReader&);
    static AnimatorControllerPtr Copy(const AnimatorControllerPtr& v, ObjectMapper&) { return v; }
};
} // namespace fields

} // namespace engine
