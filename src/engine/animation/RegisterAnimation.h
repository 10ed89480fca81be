#pragma once
// Registers the animation components (Animator, Animation) with their scene-data fields.

namespace engine {
class ComponentRegistry;
void RegisterAnimationComponents(ComponentRegistry& registry);
} // namespace engine
