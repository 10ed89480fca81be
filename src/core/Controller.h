#pragma once
// The controller: commands bound to message names and views listening to lists of names. A message
// whose name has a command reaches only the command; views receive only names without one.

#include "core/Message.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hall {

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute(IMessage& message) = 0;
};

class IView {
public:
    virtual ~IView() = default;
    virtual void OnMessage(IMessage& message) = 0;
};

/// Makes a fresh command for each message (commands keep no state).
using CommandFactory = std::function<std::unique_ptr<ICommand>()>;

template <class T>
CommandFactory CommandType() {
    return [] { return std::make_unique<T>(); };
}

class IController {
public:
    virtual ~IController() = default;
    virtual void RegisterCommand(const std::string& messageName, CommandFactory commandType) = 0;
    virtual void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual void ExecuteCommand(IMessage& message) = 0;
    virtual void RemoveCommand(const std::string& messageName) = 0;
    virtual void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual bool HasCommand(const std::string& messageName) = 0;
};

class Controller : public IController {
public:
    Controller();
    /// The process-wide controller (thread-safe static initialisation).
    static Controller& Instance();

    void RegisterCommand(const std::string& messageName, CommandFactory commandType) override;
    void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    void ExecuteCommand(IMessage& message) override;
    void RemoveCommand(const std::string& messageName) override;
    void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    bool HasCommand(const std::string& messageName) override;

    /// Forgets a view entirely; a destroyed view calls this so no message reaches it again.
    void RemoveView(IView* view);
    /// The names a view listens to, in order (empty when unknown).
    std::vector<std::string> ViewNames(IView* view);

protected:
    virtual void InitializeController();

private:
    struct ViewEntry {
        IView* view;
        std::vector<std::string> names;
    };

    std::mutex m_syncRoot;
    std::vector<std::pair<std::string, CommandFactory>> m_commandMap;
    std::vector<ViewEntry> m_viewCmdMap; // in registration order, as dispatch enumerates it
};

} // namespace hall
