#pragma once
// Frame time of the running engine. The engine writes it once per frame (and around fixed steps);
// everything else reads it through Time::Get().

#include <cstdint>

namespace engine {

/// Where the frame loop currently is; routines and scene loads use it to pick the right moment.
enum class FrameStage {
    Idle, // between frames (or before the first one)
    FrameStart,
    Start,
    FixedUpdate,
    Update,
    Routines,
    LateUpdate,
    EndOfFrame,
    Destruction,
    FrameEnd,
};

/// Time values of one frame, in seconds.
struct TimeState {
    double deltaTime = 0;                // scaled and capped; fixedDeltaTime while fixed steps run
    double unscaledDeltaTime = 0;        // measured, uncapped
    double time = 0;                     // scaled time at the start of this frame
    double unscaledTime = 0;             // unscaled time at the start of this frame
    double fixedTime = 0;                // scaled time of the latest fixed step
    double timeScale = 1;                // 0 pauses scaled time
    double fixedDeltaTime = 0.02;        // length of one fixed step
    double maximumDeltaTime = 1.0 / 3.0; // cap on one frame's scaled delta (a stall does not jump time)
    std::uint64_t frameCount = 0;        // frames begun; 1 during the first frame
    bool inFixedStep = false;
    FrameStage stage = FrameStage::Idle;
};

/// Static access to the current engine's time (zeros when no engine exists).
class Time {
public:
    static const TimeState& Get();
    /// Seconds since the engine started, read from its clock now (not frame-based).
    static double RealtimeSinceStartup();
    static void SetTimeScale(double scale);
    static void SetFixedDeltaTime(double seconds);
};

} // namespace engine
