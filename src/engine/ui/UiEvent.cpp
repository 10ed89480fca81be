/*
 * Turns an exception thrown by a listener into a log line naming the event, so that
 * UiEvent::Invoke can go on with the next listener.
 */
#include "engine/ui/UiEvent.h"

#include "engine/Log.h"

#include <string>

namespace engine::ui_detail {

void ReportListenerError(std::string_view eventName, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::Exception(std::string(eventName) + " listener failed: " + e.what());
    } catch (...) {
        log::Exception(std::string(eventName) + " listener failed: unknown exception");
    }
}

} // namespace engine::ui_detail
