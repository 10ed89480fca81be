/*
 * Looks entries up by event type and runs them in list order. Entries are shared, so one that a
 * callback removes mid-run stays alive and still runs.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/ui/EventData.h"

namespace engine {

EventTrigger::Entry& EventTrigger::GetOrAddEntry(EventTriggerType type) {
    for (auto& e : triggers) {
        if (e->eventID == type) {
            return *e;
        }
    }
    // Only the first match is ever returned, so duplicates of a type can be added directly to the
    // list only.
    triggers.push_back(std::make_shared<Entry>(type));
    return *triggers.back();
}

void EventTrigger::Run(EventTriggerType type, BaseEventData& eventData) {
    // Collect first (shared): a callback may add or remove entries.
    std::vector<std::shared_ptr<Entry>> matching;
    for (auto& e : triggers) {
        if (e->eventID == type) {
            matching.push_back(e);
        }
    }
    for (auto& e : matching) {
        e->callback.Invoke(eventData);
    }
}

} // namespace engine
