#pragma once
// TimerManager: calls TimerUpdate of every registered timer target once per interval on the main thread.

#include "core/Base.h"
#include "engine/Routine.h"
#include "script/timers/TimerInfo.h"

#include <memory>
#include <vector>

namespace hall {

/// The manager "TimeManager". Starts ticking every second on its first frame.
class TimerManager : public Manager {
public:
    float Interval() const { return m_interval; }
    void SetInterval(float value) { m_interval = value; }

    /// Calls Run now and then every `value` seconds (scaled time), replacing an earlier schedule. A value
    /// that is not a positive finite number is refused with an error line (the old schedule stays).
    void StartTimer(float value);
    /// Cancels the repeated calls.
    void StopTimer();
    bool TimerRunning() const { return m_routine != 0; }

    /// Appends `info` unless the list already holds it (same object).
    void AddTimerEvent(std::shared_ptr<TimerInfo> info);
    /// Marks `info` for removal at the end of the next tick.
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    /// Clears the removal mark; a stopped timer stays stopped.
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);

    /// One tick: updates every entry that is neither stopped nor marked for removal (those present when
    /// the tick began, in list order), then removes the marked ones.
    void Run();

    const std::vector<std::shared_ptr<TimerInfo>>& Objects() const { return m_objects; }

protected:
    void Start() override;

private:
    static engine::Routine Repeat(TimerManager* self, float seconds);
    TimerInfo* Find(const std::shared_ptr<TimerInfo>& info) const;

    float m_interval = 0;
    std::vector<std::shared_ptr<TimerInfo>> m_objects;
    engine::RoutineId m_routine = 0;
};

} // namespace hall
