#include "engine/ScreenOrientation.h"

#include "engine/Application.h"

#include <atomic>

namespace engine {

namespace {

std::atomic<int> g_requested{static_cast<int>(ScreenOrientation::Unknown)};

} // namespace

ScreenOrientation CurrentScreenOrientation() {
    const auto requested = static_cast<ScreenOrientation>(g_requested.load());
    if (requested != ScreenOrientation::Unknown && requested != ScreenOrientation::AutoRotation)
        return requested;
    return Screen::Height() > Screen::Width() ? ScreenOrientation::Portrait
                                              : ScreenOrientation::LandscapeLeft;
}

void SetScreenOrientation(ScreenOrientation orientation) {
    const int value = static_cast<int>(orientation);
    if (value >= static_cast<int>(ScreenOrientation::Portrait) &&
        value <= static_cast<int>(ScreenOrientation::AutoRotation))
        g_requested.store(value);
}

} // namespace engine
