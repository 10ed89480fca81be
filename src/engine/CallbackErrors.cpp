/*
 * Builds a label from the component, its object and the callback name, then rethrows the stored
 * exception to get at its message and logs both.
 */
#include "engine/CallbackErrors.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <string>

namespace engine {

void ReportCallbackError(const Component* component, const char* what, std::exception_ptr error) {
    std::string where = what;
    if (component) {
        where = component->TypeName() + "." + what;
        if (component->gameObject()) {
            where += " on \"" + component->gameObject()->Name() + "\"";
        }
    }
    try {
        // Needs a non-null error; rethrowing is the way to read an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::Exception(where + ": " + e.what());
    } catch (...) {
        log::Exception(where + ": unknown exception");
    }
}

} // namespace engine
