#include "script/LuaBeat.h"

#include "binding/Error.h"
#include "engine/Time.h"
#include "script/ScriptErrors.h"

namespace hall {

LuaBeat::LuaBeat(binding::State& state) : m_beat(state) {}

void LuaBeat::Update() {
    const engine::TimeState& time = engine::Time::Get();
    try {
        m_beat.OnUpdate(static_cast<float>(time.deltaTime), static_cast<float>(time.unscaledDeltaTime));
    } catch (const binding::ScriptError& e) {
        ReportScriptError(e, "Beat.update");
    }
}

void LuaBeat::LateUpdate() {
    try {
        m_beat.OnLateUpdate();
    } catch (const binding::ScriptError& e) {
        ReportScriptError(e, "Beat.lateUpdate");
    }
}

void LuaBeat::FixedUpdate() {
    try {
        m_beat.OnFixedUpdate(static_cast<float>(engine::Time::Get().fixedDeltaTime));
    } catch (const binding::ScriptError& e) {
        ReportScriptError(e, "Beat.fixedUpdate");
    }
}

} // namespace hall
