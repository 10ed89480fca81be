#pragma once
// The parts of RegisterUiComponents, one file each, so the template-heavy registrations compile in
// parallel.

namespace engine {

class ComponentRegistry;

namespace detail {

void RegisterUiLayout(ComponentRegistry& registry);
void RegisterUiGraphics(ComponentRegistry& registry);
void RegisterUiControls(ComponentRegistry& registry);

} // namespace detail

} // namespace engine
