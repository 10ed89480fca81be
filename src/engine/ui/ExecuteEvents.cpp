/*
 * Turns a captured exception into one log line naming the component type, the event and, when
 * there is one, the object.
 */
#include "engine/ui/ExecuteEvents.h"

#include "engine/Log.h"

#include <string>

namespace engine::ExecuteEvents::detail {

void ReportHandlerError(const Component& component, const char* eventName, std::exception_ptr error) {
    std::string where = component.TypeName() + "." + eventName;
    if (component.gameObject()) {
        where += " on \"" + component.gameObject()->Name() + "\"";
    }
    // An exception_ptr can only be read by rethrowing it, so error must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::Exception(where + ": " + e.what());
    } catch (...) {
        log::Exception(where + ": unknown exception");
    }
}

} // namespace engine::ExecuteEvents::detail
