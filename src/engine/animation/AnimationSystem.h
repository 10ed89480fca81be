#pragma once
// Steps every playing animator and legacy animation of an engine once per frame, after the Update
// calls and before the routines and LateUpdate (animators in physics mode step in the fixed step).

#include "engine/Object.h"

#include <memory>
#include <vector>

namespace engine {

class Component;
class Engine;

/// A component the animation system steps.
class AnimatedComponent {
public:
    virtual ~AnimatedComponent() = default;
    /// Called once per frame (or fixed step, when SteppedInFixedStep) while registered.
    virtual void StepAnimation(double deltaTime, double unscaledDeltaTime) = 0;
    virtual bool SteppedInFixedStep() const { return false; }
};

/// Per-engine stepping of animated components; obtained through PerEngineService.
class AnimationSystem {
public:
    explicit AnimationSystem(Engine& engine);
    ~AnimationSystem();
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    static std::shared_ptr<AnimationSystem> Of(Engine& engine);

    /// component must also be an AnimatedComponent. Adding twice is harmless.
    void Add(Component* component);
    void Remove(Component* component);

private:
    void Step(bool fixedStep);

    Engine& m_engine;
    int m_frameHook = 0;
    int m_fixedHook = 0;
    std::vector<Handle<Component>> m_members;
    std::vector<const Component*> m_raw; // parallel to m_members, for removal of dying components
};

} // namespace engine
