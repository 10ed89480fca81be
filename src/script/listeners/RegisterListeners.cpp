/*
 * Makes the listener components known to the engine's component registry under fixed text names.
 * DynamicEvent is the only one that also exposes fields, because its behaviour is set by strings;
 * the others hold delegates, which are assigned at run time.
 */
#include "script/listeners/RegisterListeners.h"

#include "engine/ComponentRegistry.h"
#include "script/listeners/AnimEventListener.h"
#include "script/listeners/DynamicEvent.h"
#include "script/listeners/EventTriggerListener.h"
#include "script/listeners/NotifyComponents.h"

namespace hall {

void RegisterListenerComponents(engine::ComponentRegistry& registry) {
    registry.Register<EventTriggerListener>("EventTriggerListener");
    registry.Register<AnimEventListener>("AnimEventListener");
    // Each string must keep the spelling that the scene data uses, including the capital C of the
    // collision names. A new DynamicEvent field needs its own line here to be registered.
    registry.Register<DynamicEvent>("DynamicEvent")
        .Field("triggerEnterName", &DynamicEvent::triggerEnterName)
        .Field("triggerStayName", &DynamicEvent::triggerStayName)
        .Field("triggerExitName", &DynamicEvent::triggerExitName)
        .Field("CollisionEnterName", &DynamicEvent::CollisionEnterName)
        .Field("CollisionStayName", &DynamicEvent::CollisionStayName)
        .Field("CollisionExitName", &DynamicEvent::CollisionExitName)
        .Field("triggerTagStr", &DynamicEvent::triggerTagStr);
    registry.Register<AnimationStateNotify>("AnimationStateNotify");
    registry.Register<InputChangeNotify>("InputChangeNotify");
}

} // namespace hall
