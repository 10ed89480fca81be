/*
 * Runs the layout, graphics and controls parts in turn on the caller's registry.
 */
#include "engine/ui/UiRegistration.h"

#include "engine/ui/UiRegistrationParts.h"

namespace engine {

void RegisterUiComponents(ComponentRegistry& registry) {
    detail::RegisterUiLayout(registry);
    detail::RegisterUiGraphics(registry);
    detail::RegisterUiControls(registry);
}

} // namespace engine
