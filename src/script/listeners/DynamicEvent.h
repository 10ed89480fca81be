#pragma once
// DynamicEvent: forwards the trigger and collision events of its object to script functions named in
// scene data ("Module.Function"), called with this object and the other one. Trigger entries are
// filtered by the other object's tag (it must contain triggerTagStr; empty matches every tag).

#include "engine/Component.h"
#include "engine/physics/Physics.h"

#include <string>

namespace hall {

class DynamicEvent : public engine::Component, public engine::ICollisionReceiver {
public:
    std::string triggerEnterName;
    std::string triggerStayName;
    std::string triggerExitName;
    std::string CollisionEnterName;
    std::string CollisionStayName;
    std::string CollisionExitName;
    std::string triggerTagStr;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;
    void OnCollisionExit(const engine::Collision& collision) override;

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    /// Util.CallMethod(module, function, [own object, other]) for a "Module.Function" field.
    void Forward(const std::string& functionName, engine::GameObject* other);
};

} // namespace hall
