#pragma once
// SocketCommand: the command behind "DispatchMessage". It hands one queued socket event to the
// script function Network.OnSocket(key, package).

#include "core/StartUpCommand.h"

namespace hall {

/// Delivers a (code, Package) body to the scripts; an empty body does nothing. A body of another
/// type is a programming error (std::logic_error).
class SocketCommand final : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};

} // namespace hall
