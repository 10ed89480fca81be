#pragma once
// The application facade: named managers on the manager host object, commands bound to message
// names, and message sending. Main thread only, except the controller it forwards to.

#include "core/Controller.h"
#include "engine/GameObject.h"
#include "engine/Object.h"

#include <any>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

struct StartupPlan;

class Facade {
public:
    virtual ~Facade() = default;

    virtual void InitFramework();
    virtual void RegisterCommand(const std::string& commandName, CommandFactory commandType);
    virtual void RemoveCommand(const std::string& commandName);
    virtual bool HasCommand(const std::string& commandName);
    void RegisterMultiCommand(const CommandFactory& commandType,
                              const std::vector<std::string>& commandNames);
    void RemoveMultiCommand(const std::vector<std::string>& commandNames);

    /// Dispatches Message(message, body) synchronously on the caller's thread.
    void SendMessageCommand(const std::string& message, std::any body = {});

    /// The manager host object named "GameManager" (looked up again when the cached one is gone).
    engine::GameObject* AppGameManager();

    /// Registers `obj` under `typeName` unless a live manager is registered there already.
    void AddManager(const std::string& typeName, engine::Object* obj);

    /// The manager registered under the name, or a new component T on AppGameManager registered there.
    /// A registered manager of another type is a programming error (std::logic_error).
    template <class T>
    T* AddManager(const std::string& typeName) {
        if (engine::Object* existing = Lookup(typeName)) {
            if (T* typed = dynamic_cast<T*>(existing))
                return typed;
            throw std::logic_error("manager '" + typeName + "' has another type");
        }
        engine::GameObject* host = AppGameManager();
        if (!host)
            throw std::logic_error("AddManager('" + typeName + "'): no \"GameManager\" object");
        T* component = host->AddComponent<T>();
        m_Managers[typeName] = engine::Handle<engine::Object>(component);
        return component;
    }

    /// The manager registered under the name as T; null when absent, destroyed or of another type.
    template <class T>
    T* GetManager(const std::string& typeName) {
        return dynamic_cast<T*>(Lookup(typeName));
    }

    /// Destroys the manager (when it is a component) and forgets its name.
    void RemoveManager(const std::string& typeName);

protected:
    Facade() = default;
    IController* m_controller = nullptr;

private:
    engine::Object* Lookup(const std::string& typeName);

    // A destroyed manager reads as absent, so a later engine can register its own.
    static inline std::map<std::string, engine::Handle<engine::Object>> m_Managers;
    static inline engine::Handle<engine::GameObject> m_GameManager;
};

class AppFacade final : public Facade {
public:
    static AppFacade& Instance();

    void InitFramework() override;
    /// Runs the start-up command once: sends "StartUp", then removes the command.
    void StartUp(std::shared_ptr<const StartupPlan> plan);
    /// The plan of the running start-up (for StartUpCommand).
    const std::shared_ptr<const StartupPlan>& Plan() const { return m_plan; }

private:
    AppFacade();
    std::shared_ptr<const StartupPlan> m_plan;
};

} // namespace hall
