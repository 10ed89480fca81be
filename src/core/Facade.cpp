/*
 * Forwards commands and messages to the shared controller and keeps a table of named managers,
 * held through handles that notice destroyed objects. InitFramework must set the controller before
 * a forwarding method is used; the AppFacade constructor sees to that. The manager table and the
 * cached host object are static, so all facades share them. StartUp stores a plan, runs the
 * start-up command synchronously and removes it again.
 */
#include "core/Facade.h"

#include "core/NotiConst.h"
#include "core/StartUpCommand.h"
#include "engine/Component.h"
#include "engine/Engine.h"

namespace hall {

void Facade::InitFramework() {
    if (!m_controller)
        m_controller = &Controller::Instance();
}

void Facade::RegisterCommand(const std::string& commandName, CommandFactory commandType) {
    m_controller->RegisterCommand(commandName, std::move(commandType));
}

void Facade::RemoveCommand(const std::string& commandName) {
    m_controller->RemoveCommand(commandName);
}

bool Facade::HasCommand(const std::string& commandName) {
    return m_controller->HasCommand(commandName);
}

void Facade::RegisterMultiCommand(const CommandFactory& commandType,
                                  const std::vector<std::string>& commandNames) {
    for (const std::string& name : commandNames)
        RegisterCommand(name, commandType);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& commandNames) {
    for (const std::string& name : commandNames)
        RemoveCommand(name);
}

void Facade::SendMessageCommand(const std::string& message, std::any body) {
    // The message lives in this stack frame until the command or the views have returned, so a
    // receiver must not keep its address.
    Message m(message, std::move(body));
    m_controller->ExecuteCommand(m);
}

engine::GameObject* Facade::AppGameManager() {
    if (engine::GameObject* cached = m_GameManager.Get())
        return cached;
    engine::GameObject* found = engine::GameObject::Find("GameManager");
    m_GameManager = found;
    return found;
}

engine::Object* Facade::Lookup(const std::string& typeName) {
    auto it = m_Managers.find(typeName);
    if (it == m_Managers.end())
        return nullptr;
    if (engine::Object* object = it->second.Get())
        return object;
    // Dropping the dead entry lets AddManager fill the name again.
    m_Managers.erase(it);
    return nullptr;
}

void Facade::AddManager(const std::string& typeName, engine::Object* obj) {
    if (Lookup(typeName))
        return;
    m_Managers[typeName] = engine::Handle<engine::Object>(obj);
}

void Facade::RemoveManager(const std::string& typeName) {
    auto it = m_Managers.find(typeName);
    if (it == m_Managers.end())
        return;
    // A manager that is not a component is forgotten but not destroyed; a handle that is already
    // dead is just erased.
    if (auto* component = dynamic_cast<engine::Component*>(it->second.Get()))
        engine::Destroy(component);
    m_Managers.erase(it);
}

AppFacade::AppFacade() {
    InitFramework();
}

AppFacade& AppFacade::Instance() {
    static AppFacade instance;
    return instance;
}

void AppFacade::InitFramework() {
    // The base call sets m_controller, which RegisterCommand dereferences, so it has to come
    // first.
    Facade::InitFramework();
    RegisterCommand(NotiConst::START_UP, CommandType<StartUpCommand>());
}

void AppFacade::StartUp(std::shared_ptr<const StartupPlan> plan) {
    // Stored before the message goes out, because the command runs inside SendMessageCommand and
    // can read Plan() there.
    m_plan = std::move(plan);
    // The command is removed once it has run; a later manager host (the next engine of this process:
    // hosts run one after another in tests and tools) needs it again. The caller's "GameManager"
    // check keeps one start-up per host.
    RegisterCommand(NotiConst::START_UP, CommandType<StartUpCommand>());
    SendMessageCommand(NotiConst::START_UP);
    RemoveMultiCommand({NotiConst::START_UP});
}

} // namespace hall
