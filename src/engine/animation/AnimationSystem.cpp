/*
 * Keeps a list of registered components and steps them from two engine hooks, one run after the
 * updates and one in the fixed step. Both hooks end in Step, which leaves out members that belong
 * to the other pass. Handles and raw pointers sit in two vectors that must stay in the same order.
 */
#include "engine/animation/AnimationSystem.h"

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/animation/PerEngineService.h"

#include <algorithm>
#include <exception>

namespace engine {

// The hooks capture this, so the destructor has to take both out again.
AnimationSystem::AnimationSystem(Engine& engine) : m_engine(engine) {
    m_frameHook = engine.AddFrameHook(FramePhase::AfterUpdate, [this] { Step(false); });
    m_fixedHook = engine.AddFrameHook(FramePhase::FixedStep, [this] { Step(true); });
}

AnimationSystem::~AnimationSystem() {
    m_engine.RemoveFrameHook(m_frameHook);
    m_engine.RemoveFrameHook(m_fixedHook);
}

std::shared_ptr<AnimationSystem> AnimationSystem::Of(Engine& engine) {
    return PerEngineService<AnimationSystem>::Get(engine);
}

void AnimationSystem::Add(Component* component) {
    if (!component || std::find(m_raw.begin(), m_raw.end(), component) != m_raw.end()) {
        return;
    }
    m_members.emplace_back(component);
    m_raw.push_back(component);
}

// Compares addresses only, so a component that is being destroyed can still be taken out.
void AnimationSystem::Remove(Component* component) {
    for (std::size_t i = 0; i < m_raw.size(); ++i) {
        if (m_raw[i] == component) {
            m_raw.erase(m_raw.begin() + static_cast<std::ptrdiff_t>(i));
            m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void AnimationSystem::Step(bool fixedStep) {
    const TimeState& time = m_engine.GetTime();
    // Members may be added or removed by the events they fire: walk a snapshot and re-check each.
    std::vector<Handle<Component>> snapshot = m_members;
    for (const Handle<Component>& handle : snapshot) {
        Component* c = handle.Get();
        // A member removed during this walk is still in the snapshot but no longer in m_raw; one
        // added waits for the next step.
        if (!c || !c->IsActiveAndEnabled() || std::find(m_raw.begin(), m_raw.end(), c) == m_raw.end()) {
            continue;
        }
        auto* animated = dynamic_cast<AnimatedComponent*>(c);
        if (!animated || animated->SteppedInFixedStep() != fixedStep) {
            continue;
        }
        try {
            if (fixedStep) {
                // The fixed step has no separate unscaled time, so both arguments get the same
                // delta.
                animated->StepAnimation(time.fixedDeltaTime, time.fixedDeltaTime);
            } else {
                animated->StepAnimation(time.deltaTime, time.unscaledDeltaTime);
            }
        } catch (const std::exception& e) {
            log::Exception("Animation of " + c->TypeName() + " failed: " + e.what());
        } catch (...) {
            log::Exception("Animation of " + c->TypeName() + " failed with an unknown error");
        }
    }
}

} // namespace engine
