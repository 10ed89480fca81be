/*
 * Connects a component to its object's engine: enable changes and routines are passed on there.
 * Methods that can run on an unattached component check m_gameObject first, and starting a routine
 * also requires a live, active object.
 */
#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineScheduler.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const {
    return m_gameObject ? m_gameObject->transform() : nullptr;
}

// Call only while attached to an object; transform() by contrast returns null without one.
Engine& Component::engine() const {
    return m_gameObject->engine();
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    // Stored before the engine is told, so IsActiveAndEnabled already gives the new answer during
    // the refresh.
    m_enabled = enabled;
    if (m_gameObject && !m_destroyed) {
        m_gameObject->engine().RefreshComponent(this);
    }
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && !m_destroyed && m_gameObject && m_gameObject->ActiveInHierarchy();
}

RoutineId Component::StartRoutine(Routine routine) {
    // Checks the object's own teardown as well, which can be under way before this component is
    // marked destroyed.
    if (!m_gameObject || m_destroyed || m_gameObject->m_destroying) {
        log::Error("StartRoutine: " + TypeName() + " is being destroyed; the routine does not run");
        return 0;
    }
    if (!m_gameObject->ActiveInHierarchy()) {
        log::Error("StartRoutine: the object \"" + m_gameObject->Name() + "\" is inactive; the routine of " +
                   TypeName() + " does not run");
        return 0;
    }
    Engine& e = m_gameObject->engine();
    Engine::CallbackScope scope(e);
    return e.Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    if (m_gameObject) {
        m_gameObject->engine().Routines().Stop(id);
    }
}

void Component::StopAllRoutines() {
    if (m_gameObject) {
        m_gameObject->engine().Routines().StopAll(this);
    }
}

std::string Component::TypeName() const {
    if (!m_typeName.empty()) {
        return m_typeName;
    }
    // The object is polymorphic, so typeid gives the most derived type, not Component.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled text is malloc memory, hence std::free as the deleter. If demangling fails,
    // the mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

} // namespace engine
