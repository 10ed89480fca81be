/*
 * Ticks a list of shared TimerInfo entries from a repeating routine. StartTimer starts Repeat,
 * which calls Run and then waits, over and over; Run calls TimerUpdate on each live target. The
 * other methods find an entry by object identity and set its flags, and Run acts on those flags,
 * erasing marked entries only after its walk.
 */
#include "script/timers/TimerManager.h"

#include "binding/ScriptGuard.h"
#include "core/AppConst.h"
#include "engine/Log.h"
#include "script/timers/ITimerBehaviour.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace hall {

void TimerManager::Start() {
    StartTimer(static_cast<float>(AppConst::TimerInterval));
}

void TimerManager::StartTimer(float value) {
    if (!std::isfinite(value) || value <= 0) {
        engine::log::Error(
            "TimerManager.StartTimer: the interval must be a positive number of seconds, got " +
            std::to_string(value));
        return;
    }
    // Repeated starts replace the schedule instead of adding a second one that ticks as well.
    StopTimer();
    // Stored only after the check above. The routine gets its own copy of the value, so a later
    // SetInterval does not change the pace of a running schedule.
    m_interval = value;
    m_routine = StartRoutine(Repeat(this, value));
}

void TimerManager::StopTimer() {
    // The id is zeroed before the routine is stopped, so TimerRunning is already false and a
    // second StopTimer does nothing.
    if (m_routine != 0)
        StopRoutine(std::exchange(m_routine, 0));
}

engine::Routine TimerManager::Repeat(TimerManager* self, float seconds) {
    for (;;) {
        self->Run();
        co_await engine::WaitForSeconds{seconds};
    }
}

// Compares pointers, not contents: two TimerInfo objects with the same className are two timers.
TimerInfo* TimerManager::Find(const std::shared_ptr<TimerInfo>& info) const {
    if (!info)
        return nullptr;
    auto it = std::find(m_objects.begin(), m_objects.end(), info);
    return it == m_objects.end() ? nullptr : it->get();
}

void TimerManager::AddTimerEvent(std::shared_ptr<TimerInfo> info) {
    if (!info) {
        engine::log::Error("TimerManager.AddTimerEvent: the timer is nil");
        return;
    }
    if (!Find(info))
        m_objects.push_back(std::move(info));
}

// Only sets the mark, because a target may call this while Run walks the list. The entry stays in
// Objects() until a tick ends.
void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (TimerInfo* found = Find(info))
        found->delete_ = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (TimerInfo* found = Find(info))
        found->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (TimerInfo* found = Find(info))
        found->delete_ = false;
}

void TimerManager::Run() {
    // Walk by index up to the count at the start: a target may add timers while it runs.
    const std::size_t count = m_objects.size();
    // The second bound matters when a target calls Run itself: the nested tick may erase entries
    // and leave fewer than count.
    for (std::size_t i = 0; i < count && i < m_objects.size(); ++i) {
        // This copy keeps the entry alive even if the list drops it during the update.
        std::shared_ptr<TimerInfo> info = m_objects[i];
        if (info->delete_ || info->stop)
            continue;
        engine::Object* target = info->target.Get();
        if (!target) {
            if (info->target.WasSet()) {
                // A destroyed target reads as absent; it leaves the list instead of failing every tick.
                engine::log::Warning("TimerManager: the target of timer '" + info->className +
                                     "' was destroyed; the timer is removed");
                info->delete_ = true;
                continue;
            }
        }
        // A target that was never set arrives here as null; the cast then gives null too, and the
        // entry takes the error branch.
        auto* behaviour = dynamic_cast<ITimerBehaviour*>(target);
        if (!behaviour) {
            engine::log::Error("TimerManager: the target of timer '" + info->className +
                               "' does not implement ITimerBehaviour; this tick ends");
            // Later entries get no update in this tick, but the removal below still runs.
            break;
        }
        binding::GuardScriptCall("TimerManager: TimerUpdate of '" + info->className + "'",
                                 [behaviour] { behaviour->TimerUpdate(); });
        ++info->tick;
    }
    // Goes backwards so that an erase shifts only entries already checked: with marks at 1 and 3,
    // 3 goes first and 1 keeps its index.
    for (std::size_t i = m_objects.size(); i-- > 0;)
        if (m_objects[i]->delete_)
            m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace hall
