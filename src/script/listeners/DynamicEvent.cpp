/*
 * Passes physics events on to script functions whose names are held in string fields. Each handler
 * picks its own field and hands it, with the other object, to Forward, which splits the name and
 * makes the call. Only trigger entry checks the tag; stay, exit and the collision events are
 * forwarded unfiltered.
 */
#include "script/listeners/DynamicEvent.h"

#include "binding/Stack.h"
#include "engine/GameObject.h"
#include "engine/physics/Collider.h"
#include "script/ScriptCall.h"

namespace hall {

// An empty name or one without a dot is ignored silently. "Game.OnEnter.x" has dots at 4 and 12,
// so the function is the 7 characters from 5, "OnEnter".
void DynamicEvent::Forward(const std::string& functionName, engine::GameObject* other) {
    if (functionName.empty()) {
        return;
    }
    const std::size_t dot = functionName.find('.');
    if (dot == std::string::npos) {
        return;
    }
    // Like a split at ".": the second piece ends at the next dot, later pieces are ignored.
    const std::size_t end = functionName.find('.', dot + 1);
    const std::string module = functionName.substr(0, dot);
    const std::string function =
        functionName.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    CallMethod(module, function, binding::Value::Object(gameObject()), binding::Value::Object(other));
}

void DynamicEvent::OnTriggerEnter(engine::Collider& other) {
    // A substring match: "Play" accepts the tag "Player".
    if (other.gameObject()->Tag().find(triggerTagStr) == std::string::npos) {
        return;
    }
    Forward(triggerEnterName, other.gameObject());
}

void DynamicEvent::OnTriggerStay(engine::Collider& other) {
    Forward(triggerStayName, other.gameObject());
}

void DynamicEvent::OnTriggerExit(engine::Collider& other) {
    Forward(triggerExitName, other.gameObject());
}

void DynamicEvent::OnCollisionEnter(const engine::Collision& collision) {
    Forward(CollisionEnterName, collision.gameObject);
}

void DynamicEvent::OnCollisionStay(const engine::Collision& collision) {
    Forward(CollisionStayName, collision.gameObject);
}

void DynamicEvent::OnCollisionExit(const engine::Collision& collision) {
    Forward(CollisionExitName, collision.gameObject);
}

} // namespace hall
