#pragma once
// What the start-up command builds, in its fixed order. The application assembles the plan from every
// subsystem (the core cannot see them) and hands it to the start-up components through their factories.

#include "core/Controller.h"
#include "core/Facade.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace hall {

struct StartupPlan {
    struct ManagerStep {
        std::string name;
        std::function<void(Facade&)> add;
    };
    struct CommandStep {
        std::string messageName;
        CommandFactory command;
    };

    /// Adds the update progress view to "GlobalGenerator" (absent: no view).
    std::function<void(engine::GameObject& generator)> addProgressView;
    /// Registered before the managers are added ("DispatchMessage").
    std::vector<CommandStep> commands;
    /// Added to the manager host object in this order; each creation step runs as it is added.
    std::vector<ManagerStep> managers;
};

/// A step that adds manager T under `name`.
template <class T>
StartupPlan::ManagerStep ManagerStepOf(std::string name) {
    return {name, [name](Facade& facade) { facade.AddManager<T>(name); }};
}

} // namespace hall
