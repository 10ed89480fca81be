#pragma once
// What a timer target implements to be called by TimerManager.

namespace hall {

/// A target of TimerManager's tick.
class ITimerBehaviour {
public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

} // namespace hall
