/*
 * Holds the capture rate in one relaxed atomic, which orders no other data; negative rates are
 * stored as 0.
 */
#include "engine/CaptureTime.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<int> g_captureFramerate{0};
}

int CaptureTime::Framerate() {
    return g_captureFramerate.load(std::memory_order_relaxed);
}

void CaptureTime::SetFramerate(int framesPerSecond) {
    g_captureFramerate.store(framesPerSecond > 0 ? framesPerSecond : 0, std::memory_order_relaxed);
}

} // namespace engine
