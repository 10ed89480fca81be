#pragma once
// TimerInfo: one registered timer target and its state.

#include "engine/Object.h"

#include <cstdint>
#include <string>

namespace hall {

/// One timer target. The target is held weakly: a destroyed target reads as absent.
class TimerInfo {
public:
    TimerInfo(std::string className, engine::Object* target)
        : target(target), className(std::move(className)) {}

    std::int64_t tick = 0; ///< updates run
    bool stop = false;     ///< paused
    bool delete_ = false;  ///< to be removed at the end of the next tick ("delete" for the scripts)
    engine::Handle<engine::Object> target;
    std::string className;
};

} // namespace hall
