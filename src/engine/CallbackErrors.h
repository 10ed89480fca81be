#pragma once
// The log line for an exception that left a callback into game code (a component's event method, an
// event handler): the engine catches it so one failing component never stops the frame.

#include <exception>

namespace engine {

class Component;

/// Logs `error` at the exception level as "<Type>.<what> on \"<object>\": <message>" (just `what`
/// without a component).
void ReportCallbackError(const Component* component, const char* what, std::exception_ptr error);

} // namespace engine
