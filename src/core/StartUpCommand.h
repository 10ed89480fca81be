#pragma once
// Commands of the core: the base command and the start-up command.

#include "core/Controller.h"

namespace hall {

class ControllerCommand : public ICommand {
public:
    void Execute(IMessage&) override {}
};

/// Checks the environment, adds the progress view, registers the socket command and adds every
/// manager in the plan's order.
class StartUpCommand final : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};

} // namespace hall
