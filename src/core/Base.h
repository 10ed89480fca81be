#pragma once
// Bases of the host components that use the facade: Base (cached facade and managers), Manager and View.

#include "core/Controller.h"
#include "core/Facade.h"
#include "engine/Component.h"
#include "engine/Object.h"

#include <map>
#include <string>
#include <vector>

namespace hall {

class IManager {
public:
    virtual ~IManager() = default;
};

class Base : public engine::Component {
public:
    AppFacade& facade() { return AppFacade::Instance(); }

    /// The manager registered under `name`, cached per component and looked up again once it is gone.
    template <class T>
    T* CachedManager(const std::string& name) {
        engine::Handle<engine::Object>& slot = m_managerCache[name];
        if (T* cached = dynamic_cast<T*>(slot.Get()))
            return cached;
        T* found = facade().GetManager<T>(name);
        slot = engine::Handle<engine::Object>(found);
        return found;
    }

    void RegisterMessage(IView* view, const std::vector<std::string>& names);
    void RemoveMessage(IView* view, const std::vector<std::string>& names);

private:
    std::map<std::string, engine::Handle<engine::Object>> m_managerCache;
};

class Manager : public Base, public IManager {};

class View : public Base, public IView {
public:
    /// A destroyed view leaves the controller, so no message reaches it again.
    ~View() override;
    void OnMessage(IMessage&) override {}
};

} // namespace hall
