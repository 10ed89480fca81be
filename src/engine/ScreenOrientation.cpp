/*
 * Answers which way the screen is turned from two atomics: the orientation last asked for and a
 * bit mask of those auto-rotation may use. A fixed request is returned as it stands, whatever the
 * mask says. Otherwise the screen's shape sets an order of preference and the mask filters it.
 */
#include "engine/ScreenOrientation.h"

#include "engine/Application.h"

#include <atomic>

namespace engine {

namespace {

std::atomic<int> g_requested{static_cast<int>(ScreenOrientation::Unknown)};
// Bits 1 to 4 are set, Portrait (1) to LandscapeRight (4); bit 0, Unknown, stays clear.
constexpr int kAllAllowed = 0b11110; // one bit per fixed orientation, by value
std::atomic<int> g_allowed{kAllAllowed};

bool IsFixed(ScreenOrientation o) {
    return o >= ScreenOrientation::Portrait && o <= ScreenOrientation::LandscapeRight;
}

} // namespace

ScreenOrientation CurrentScreenOrientation() {
    const auto requested = static_cast<ScreenOrientation>(g_requested.load());
    if (requested != ScreenOrientation::Unknown && requested != ScreenOrientation::AutoRotation)
        return requested;
    using O = ScreenOrientation;
    // A square screen counts as wide.
    const bool tall = Screen::Height() > Screen::Width();
    const O tallFirst[] = {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight};
    const O wideFirst[] = {O::LandscapeLeft, O::LandscapeRight, O::Portrait, O::PortraitUpsideDown};
    const O(&order)[4] = tall ? tallFirst : wideFirst;
    for (O o : order)
        if (AutorotateAllowed(o))
            return o;
    return order[0];
}

bool AutorotateAllowed(ScreenOrientation orientation) {
    return IsFixed(orientation) && (g_allowed.load() & (1 << static_cast<int>(orientation))) != 0;
}

void SetAutorotateAllowed(ScreenOrientation orientation, bool allowed) {
    if (!IsFixed(orientation))
        return;
    const int bit = 1 << static_cast<int>(orientation);
    // Atomic read-modify-write, so changes to different bits from two threads both survive.
    // Forbidding LandscapeLeft (3) clears bit value 8: 30 becomes 22.
    if (allowed)
        g_allowed.fetch_or(bit);
    else
        g_allowed.fetch_and(~bit);
}

void ResetScreenOrientation() {
    g_requested.store(static_cast<int>(ScreenOrientation::Unknown));
    g_allowed.store(kAllAllowed);
}

void SetScreenOrientation(ScreenOrientation orientation) {
    const int value = static_cast<int>(orientation);
    // Unknown is refused as well, so only ResetScreenOrientation withdraws a request.
    if (value >= static_cast<int>(ScreenOrientation::Portrait) &&
        value <= static_cast<int>(ScreenOrientation::AutoRotation))
        g_requested.store(value);
}

} // namespace engine
