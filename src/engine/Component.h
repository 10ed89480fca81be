#pragma once
// Base of every behaviour attached to a scene object, with the lifecycle the frame loop drives:
// Awake when added to an active object (or when its object first becomes active), OnEnable/OnDisable
// as it becomes active-and-enabled or stops being so, Start before its first Update, Update,
// LateUpdate, FixedUpdate, OnDestroy at its (deferred) destruction, and the application events.

#include "engine/Object.h"
#include "engine/Routine.h"

#include <string>

namespace engine {

class Engine;
class GameObject;
class Transform;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;
    Engine& engine() const;

    bool Enabled() const { return m_enabled; }
    /// Enabling or disabling delivers OnEnable/OnDisable at once when the object is active.
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the hierarchy, and not being destroyed.
    bool IsActiveAndEnabled() const;
    /// True from Destroy() until the end of the frame that frees it.
    bool IsDestroyPending() const { return m_destroyPending; }

    /// Runs the routine up to its first wait; it then belongs to this component. Refused (error line,
    /// returns 0) when the object is inactive or the component is being destroyed.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    /// The registry name when the component was created or registered by name, else the C++ type name.
    std::string TypeName() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    /// False for components that take no part in the per-frame calls (Transform).
    virtual bool ReceivesFrameCalls() const { return true; }

private:
    friend class Engine;
    friend class GameObject;
    friend class ComponentRegistry;
    friend class SceneBuilder;

    GameObject* m_gameObject = nullptr;
    std::string m_typeName; // registry name; empty for types created directly
    std::size_t m_slot = 0; // index in the engine's frame list
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_enableDelivered = false; // OnEnable delivered and OnDisable not yet
    bool m_started = false;
    bool m_destroyPending = false;
    bool m_destroyed = false; // OnDestroy delivered; the object is about to be freed
    bool m_inFrameList = false;
};

} // namespace engine
