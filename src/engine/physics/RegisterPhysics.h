#pragma once
// Registers the physics components (the four colliders and Rigidbody) with their scene-data fields.

namespace engine {
class ComponentRegistry;
void RegisterPhysicsComponents(ComponentRegistry& registry);
} // namespace engine
