#pragma once
// Fixed-step time for recording frames: while the capture frame rate is above 0, every frame advances
// scaled time by timeScale / rate however long it really took, so a recording plays at an even pace.
// Process-wide, like the frame rate; safe to read from any thread.

namespace engine {

class CaptureTime {
public:
    /// 0 (the default) lets time follow the clock.
    static int Framerate();
    /// Values below 0 are taken as 0.
    static void SetFramerate(int framesPerSecond);
};

} // namespace engine
