/*
 * Forwards the engine's three frame callbacks to the scripts' beat, each under its own guard, so a
 * script error in one phase does not keep the others from running. Times are narrowed to float for
 * the binding layer.
 */
#include "script/LuaBeat.h"

#include "binding/ScriptGuard.h"
#include "engine/Time.h"

namespace hall {

LuaBeat::LuaBeat(binding::State& state) : m_beat(state) {}

void LuaBeat::Update() {
    const engine::TimeState& time = engine::Time::Get();
    binding::GuardScriptCall("Beat.update", [&] {
        m_beat.OnUpdate(static_cast<float>(time.deltaTime), static_cast<float>(time.unscaledDeltaTime));
    });
}

void LuaBeat::LateUpdate() {
    binding::GuardScriptCall("Beat.lateUpdate", [this] { m_beat.OnLateUpdate(); });
}

void LuaBeat::FixedUpdate() {
    binding::GuardScriptCall("Beat.fixedUpdate", [this] {
        m_beat.OnFixedUpdate(static_cast<float>(engine::Time::Get().fixedDeltaTime));
    });
}

} // namespace hall
