#pragma once
// The screen's orientation. A desktop screen does not turn: the orientation a script asks for is
// kept and reported; until one is asked for (or under AutoRotation) it follows the screen's shape,
// choosing among the orientations auto-rotation may turn to.

namespace engine {

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

/// The requested orientation; when none was requested or AutoRotation was, the first allowed one of
/// the screen's shape (taller than wide: Portrait, PortraitUpsideDown; else LandscapeLeft,
/// LandscapeRight), then the first allowed one of the other shape; with none allowed, the shape's
/// first.
ScreenOrientation CurrentScreenOrientation();
/// Values outside the enumeration are ignored.
void SetScreenOrientation(ScreenOrientation orientation);

/// Whether auto-rotation may turn to one of the four fixed orientations (all may, at first).
bool AutorotateAllowed(ScreenOrientation orientation);
/// Other values than the four fixed orientations are ignored.
void SetAutorotateAllowed(ScreenOrientation orientation, bool allowed);

/// No orientation requested and every one allowed again (tests, a fresh host).
void ResetScreenOrientation();

} // namespace engine
