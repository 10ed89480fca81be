/*
 * Builds animator controllers from JSON and finds their states by name or hash. FromJson reads
 * clips, parameters and states in that order, then the transitions from any state, and checks the
 * names used by transitions only when all states are known. States are referred to by index, so
 * adding one under an existing name replaces it in place. Errors found on the way are thrown as
 * FieldError, and the caller gets a complete controller or none.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace engine {

int RuntimeAnimatorController::FindState(std::string_view name) const {
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        if (m_states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Accepts the hash of the plain name or of the name after "Base Layer.", the two forms that the
// animator reports in its state info. Hashes are computed anew for each state tried, and the first
// match wins.
int RuntimeAnimatorController::FindStateByHash(int hash) const {
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        const std::string& n = m_states[i].name;
        if (AnimatorStringToHash(n) == hash || AnimatorStringToHash("Base Layer." + n) == hash) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Ignores null and a clip already listed. Clips are compared by pointer, so two different clips
// with the same name both stay.
void RuntimeAnimatorController::AddClip(AnimationClipPtr clip) {
    if (clip && std::find(m_clips.begin(), m_clips.end(), clip) == m_clips.end()) {
        m_clips.push_back(std::move(clip));
    }
}

// The clip is listed first because the moves below empty state. Replacing in place keeps the
// index, so a default state set earlier still points to the same name. The clip of the replaced
// state stays in the list.
int RuntimeAnimatorController::AddState(AnimatorStateDef state) {
    AddClip(state.clip);
    int existing = FindState(state.name);
    if (existing >= 0) {
        m_states[static_cast<std::size_t>(existing)] = std::move(state);
        return existing;
    }
    m_states.push_back(std::move(state));
    return static_cast<int>(m_states.size() - 1);
}

// A repeated name replaces the earlier parameter, so names stay unique and the last one counts.
void RuntimeAnimatorController::AddParameter(AnimatorParameter parameter) {
    for (auto& p : m_parameters) {
        if (p.name == parameter.name) {
            p = std::move(parameter);
            return;
        }
    }
    m_parameters.push_back(std::move(parameter));
}

// An unknown name leaves the default as it was.
bool RuntimeAnimatorController::SetDefaultState(std::string_view name) {
    int index = FindState(name);
    if (index < 0) {
        return false;
    }
    m_default = index;
    return true;
}

namespace {

// A missing optional text gives an empty string, but one that is present with another type throws
// even when optional.
std::string Text(const nlohmann::json& j, const char* name, bool required, const std::string& where) {
    if (!j.contains(name)) {
        if (required) {
            throw FieldError(where + " needs \"" + name + "\"");
        }
        return {};
    }
    if (!j.at(name).is_string()) {
        throw FieldError(where + ": \"" + name + "\" must be a text");
    }
    return j.at(name).get<std::string>();
}

float Number(const nlohmann::json& j, const char* name, float fallback, const std::string& where) {
    if (!j.contains(name)) {
        return fallback;
    }
    const auto& v = j.at(name);
    // A boolean counts as 1 or 0, so the default of a Bool parameter can be written as true.
    if (v.is_boolean()) {
        return v.get<bool>() ? 1.0f : 0.0f;
    }
    // The type is tested before the conversion. The finite test works on the float, so 1e39, which
    // fits a double but not a float, is refused.
    if (!v.is_number() || !std::isfinite(v.get<float>())) {
        throw FieldError(where + ": \"" + name + "\" must be a finite number");
    }
    return v.get<float>();
}

AnimatorParameterType ParameterType(const std::string& s, const std::string& where) {
    if (s == "Float")
        return AnimatorParameterType::Float;
    if (s == "Int")
        return AnimatorParameterType::Int;
    if (s == "Bool")
        return AnimatorParameterType::Bool;
    if (s == "Trigger")
        return AnimatorParameterType::Trigger;
    throw FieldError(where + ": parameter type must be Float, Int, Bool or Trigger, got \"" + s + "\"");
}

AnimatorConditionMode ConditionMode(const std::string& s, const std::string& where) {
    static const std::unordered_map<std::string, AnimatorConditionMode> modes = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
    auto it = modes.find(s);
    if (it == modes.end()) {
        throw FieldError(where +
                         ": condition mode must be If, IfNot, Greater, Less, Equals or NotEqual, got \"" + s +
                         "\"");
    }
    return it->second;
}

// Reads the list called name, or gives an empty one if it is absent. Destinations stay plain names
// here, because a transition may lead to a state that has not been read yet.
std::vector<AnimatorTransition> Transitions(const nlohmann::json& j, const char* name,
                                            const std::string& where) {
    std::vector<AnimatorTransition> out;
    if (!j.contains(name)) {
        return out;
    }
    if (!j.at(name).is_array()) {
        throw FieldError(where + ": \"" + name + "\" must be an array");
    }
    for (const auto& t : j.at(name)) {
        if (!t.is_object()) {
            throw FieldError(where + ": a transition must be an object");
        }
        AnimatorTransition tr;
        tr.destination = Text(t, "to", true, where + " transition");
        // Only a literal true turns the exit time on; other values count as false without an
        // error.
        tr.hasExitTime =
            t.contains("hasExitTime") && t.at("hasExitTime").is_boolean() && t.at("hasExitTime").get<bool>();
        // The default of 1 stands for one full length of the clip. The value is kept but has no
        // effect while hasExitTime is false.
        tr.exitTime = Number(t, "exitTime", 1, where);
        if (t.contains("conditions")) {
            if (!t.at("conditions").is_array()) {
                throw FieldError(where + ": \"conditions\" must be an array");
            }
            for (const auto& c : t.at("conditions")) {
                if (!c.is_object()) {
                    throw FieldError(where + ": a condition must be an object");
                }
                AnimatorCondition cond;
                cond.parameter = Text(c, "parameter", true, where + " condition");
                // Without a mode the condition is If, so an object with just a parameter name
                // tests that the flag is set.
                cond.mode = ConditionMode(c.contains("mode") ? Text(c, "mode", false, where) : "If", where);
                cond.threshold = Number(c, "threshold", 0, where);
                tr.conditions.push_back(std::move(cond));
            }
        }
        out.push_back(std::move(tr));
    }
    return out;
}

} // namespace

std::shared_ptr<RuntimeAnimatorController> RuntimeAnimatorController::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) {
        throw FieldError("expected an animator controller object, got " + j.dump());
    }
    auto controller = std::make_shared<RuntimeAnimatorController>();
    controller->m_name = Text(j, "name", false, "animator controller");
    const std::string where = "animator controller \"" + controller->m_name + "\"";

    // Serves the states below, which name their clips. If two clips share a name, the later one is
    // found here, while the controller lists both.
    std::unordered_map<std::string, AnimationClipPtr> clips;
    if (j.contains("clips")) {
        if (!j.at("clips").is_array()) {
            throw FieldError(where + ": \"clips\" must be an array");
        }
        for (const auto& c : j.at("clips")) {
            AnimationClipPtr clip = AnimationClip::FromJson(c);
            clips[clip->Name()] = clip;
            controller->AddClip(clip);
        }
    }
    if (j.contains("parameters")) {
        if (!j.at("parameters").is_array()) {
            throw FieldError(where + ": \"parameters\" must be an array");
        }
        for (const auto& p : j.at("parameters")) {
            if (!p.is_object()) {
                throw FieldError(where + ": a parameter must be an object");
            }
            AnimatorParameter param;
            param.name = Text(p, "name", true, where + " parameter");
            param.type = ParameterType(p.contains("type") ? Text(p, "type", false, where) : "Float", where);
            float d = Number(p, "default", 0, where);
            // One number fills all three forms, whatever the type: 2.5 gives the float 2.5, the
            // integer 2 and true.
            param.defaultFloat = d;
            param.defaultInt = static_cast<int>(d);
            param.defaultBool = d != 0;
            controller->AddParameter(std::move(param));
        }
    }
    if (j.contains("states")) {
        if (!j.at("states").is_array()) {
            throw FieldError(where + ": \"states\" must be an array");
        }
        for (const auto& s : j.at("states")) {
            if (!s.is_object()) {
                throw FieldError(where + ": a state must be an object");
            }
            AnimatorStateDef state;
            state.name = Text(s, "name", true, where + " state");
            const std::string stateWhere = where + " state \"" + state.name + "\"";
            if (s.contains("clip")) {
                const auto& c = s.at("clip");
                // A text refers to a clip of the "clips" array, which is why that array is read
                // first. Other values are parsed as a clip of this state; it joins the
                // controller's list through AddState but cannot be named by other states.
                if (c.is_string()) {
                    auto it = clips.find(c.get<std::string>());
                    if (it == clips.end()) {
                        throw FieldError(stateWhere + ": no clip named \"" + c.get<std::string>() + "\"");
                    }
                    state.clip = it->second;
                } else {
                    state.clip = AnimationClip::FromJson(c);
                }
            }
            state.speed = Number(s, "speed", 1, stateWhere);
            state.tag = Text(s, "tag", false, stateWhere);
            state.transitions = Transitions(s, "transitions", stateWhere);
            // Tested before AddState, which would silently replace the earlier state.
            if (controller->FindState(state.name) >= 0) {
                throw FieldError(where + ": two states named \"" + state.name + "\"");
            }
            controller->AddState(std::move(state));
        }
    }
    controller->m_anyState = Transitions(j, "anyStateTransitions", where);

    // Runs after all states are in, so "Idle" may lead to a "Run" that stands later in the array.
    // It also catches misspelt parameters, whose conditions would otherwise just never hold in the
    // animator.
    auto checkTransitions = [&](const std::vector<AnimatorTransition>& list) {
        for (const auto& t : list) {
            if (controller->FindState(t.destination) < 0) {
                throw FieldError(where + ": a transition goes to the unknown state \"" + t.destination +
                                 "\"");
            }
            for (const auto& c : t.conditions) {
                bool known = std::any_of(controller->m_parameters.begin(), controller->m_parameters.end(),
                                         [&](const AnimatorParameter& p) { return p.name == c.parameter; });
                if (!known) {
                    throw FieldError(where + ": a condition names the unknown parameter \"" + c.parameter +
                                     "\"");
                }
            }
        }
    };
    for (const auto& s : controller->m_states) {
        checkTransitions(s.transitions);
    }
    checkTransitions(controller->m_anyState);
    if (j.contains("defaultState")) {
        // Looked up among the states, so it has to follow them.
        std::string name = Text(j, "defaultState", false, where);
        if (!controller->SetDefaultState(name)) {
            throw FieldError(where + ": no default state named \"" + name + "\"");
        }
    }
    return controller;
}

// JSON null gives a null pointer, which the animator treats as having no controller.
AnimatorControllerPtr fields::Traits<AnimatorControllerPtr>::Read(const nlohmann::json& j, FieldReader&) {
    return j.is_null() ? nullptr : RuntimeAnimatorController::FromJson(j);
}

} // namespace engine
