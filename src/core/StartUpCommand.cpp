/*
 * Carries out the start-up plan held by the facade: an optional view on the generator object
 * first, then the message commands, then the managers, each list in its own order.
 */
#include "core/StartUpCommand.h"

#include "core/Facade.h"
#include "core/StartupPlan.h"
#include "core/Util.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace hall {

void StartUpCommand::Execute(IMessage&) {
    if (!Util::CheckEnvironment())
        return;
    AppFacade& facade = AppFacade::Instance();
    const std::shared_ptr<const StartupPlan>& plan = facade.Plan();
    // With no plan there is nothing to register, so the command logs an error and returns before
    // it changes the facade.
    if (!plan) {
        engine::log::Error("StartUpCommand: no start-up plan");
        return;
    }
    if (engine::GameObject* generator = engine::GameObject::Find("GlobalGenerator")) {
        if (plan->addProgressView)
            plan->addProgressView(*generator);
    }
    for (const StartupPlan::CommandStep& step : plan->commands)
        facade.RegisterCommand(step.messageName, step.command);
    for (const StartupPlan::ManagerStep& step : plan->managers)
        step.add(facade);
    engine::log::Info("StartUpCommand StartUp-------->>>>>");
}

} // namespace hall
