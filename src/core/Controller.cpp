/*
 * Routes each message by name to one registered command or, when none matches, to the views that
 * list the name. Commands and views sit in two vectors guarded by one mutex, and both are searched
 * linearly. Dispatch copies what it needs under the lock and calls out after releasing it, so a
 * handler may register or remove entries without deadlocking.
 */
#include "core/Controller.h"

#include <algorithm>

namespace hall {

Controller::Controller() {
    InitializeController();
}

Controller& Controller::Instance() {
    static Controller instance;
    return instance;
}

// Takes no lock, because the constructor calls it before another thread can reach the object. That
// virtual call runs this version even while a derived class is being built.
void Controller::InitializeController() {
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

void Controller::RegisterCommand(const std::string& messageName, CommandFactory commandType) {
    std::lock_guard lock(m_syncRoot);
    // Replacing the factory in place keeps one entry per name, so the newest registration wins.
    for (auto& [name, factory] : m_commandMap) {
        if (name == messageName) {
            factory = std::move(commandType);
            return;
        }
    }
    m_commandMap.emplace_back(messageName, std::move(commandType));
}

bool Controller::HasCommand(const std::string& messageName) {
    std::lock_guard lock(m_syncRoot);
    return std::any_of(m_commandMap.begin(), m_commandMap.end(),
                       [&](const auto& entry) { return entry.first == messageName; });
}

void Controller::RemoveCommand(const std::string& messageName) {
    std::lock_guard lock(m_syncRoot);
    std::erase_if(m_commandMap, [&](const auto& entry) { return entry.first == messageName; });
}

void Controller::RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    // A known view gains just the names it lacks: A and B followed by B and C gives A, B, C. Its
    // place in the dispatch order stays.
    for (ViewEntry& entry : m_viewCmdMap) {
        if (entry.view == view) {
            for (const std::string& name : commandNames) {
                if (std::find(entry.names.begin(), entry.names.end(), name) == entry.names.end())
                    entry.names.push_back(name);
            }
            return;
        }
    }
    m_viewCmdMap.push_back({view, commandNames});
}

void Controller::RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    for (ViewEntry& entry : m_viewCmdMap) {
        if (entry.view != view)
            continue;
        for (const std::string& name : commandNames) {
            auto it = std::find(entry.names.begin(), entry.names.end(), name);
            if (it != entry.names.end())
                entry.names.erase(it);
        }
        return; // the view stays registered even with an empty list
    }
}

void Controller::RemoveView(IView* view) {
    std::lock_guard lock(m_syncRoot);
    std::erase_if(m_viewCmdMap, [view](const ViewEntry& e) { return e.view == view; });
}

std::vector<std::string> Controller::ViewNames(IView* view) {
    std::lock_guard lock(m_syncRoot);
    for (const ViewEntry& entry : m_viewCmdMap) {
        if (entry.view == view)
            return entry.names;
    }
    return {};
}

void Controller::ExecuteCommand(IMessage& message) {
    CommandFactory command;
    std::vector<IView*> views;
    {
        std::lock_guard lock(m_syncRoot);
        for (const auto& [name, factory] : m_commandMap) {
            if (name == message.Name()) {
                command = factory;
                break;
            }
        }
        if (!command) {
            // A view is collected at most once per message, in registration order; one that
            // registers during the dispatch waits for the next message.
            for (const ViewEntry& entry : m_viewCmdMap) {
                if (std::find(entry.names.begin(), entry.names.end(), message.Name()) != entry.names.end())
                    views.push_back(entry.view);
            }
        }
    }
    // Commands and views run after the lock is released, on the sending thread.
    if (command) {
        // A factory that returns null drops the message, since no views were collected for it.
        if (std::unique_ptr<ICommand> instance = command())
            instance->Execute(message);
    }
    for (IView* view : views)
        view->OnMessage(message);
}

} // namespace hall
