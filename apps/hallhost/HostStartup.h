#pragma once
// The one place that knows every subsystem: the start-up plan (managers in their fixed order) and
// the registration of every component type scene files may name.

#include "core/StartupPlan.h"
#include "script/ScriptModules.h"
#include "update/UpdateOptions.h"

#include <memory>

namespace engine {
class ComponentRegistry;
}

namespace hall {

/// Every class and adapter the host registers with its Lua runtime, in registration order.
ScriptModules HostScriptModules();

/// The managers in start-up order, the socket command and the progress view; `update` configures
/// the update driver.
std::shared_ptr<const StartupPlan> MakeHostStartupPlan(UpdateOptions update = {});

/// Registers every component type of the host for scene files and templates.
void RegisterHostComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan);

} // namespace hall
