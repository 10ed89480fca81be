#pragma once
// The screen's orientation. A desktop screen does not turn: the orientation a script asks for is
// kept and reported; until one is asked for (or under AutoRotation) it follows the screen's shape.

namespace engine {

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

/// The requested orientation, or the one of the screen's shape (Portrait when taller than wide,
/// else LandscapeLeft) when none was requested or AutoRotation was.
ScreenOrientation CurrentScreenOrientation();
/// Values outside the enumeration are ignored.
void SetScreenOrientation(ScreenOrientation orientation);

} // namespace engine
