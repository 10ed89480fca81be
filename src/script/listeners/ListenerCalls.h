#pragma once
// Calls into delegates from the listener components: a script error (or any exception) inside one is
// logged and the caller goes on, so one broken callback never stops an engine event.

#include <exception>
#include <string_view>

namespace hall {

/// Runs fn; logs a script error with its traceback (or another exception's message) under where.
template <class Fn>
void CallListenerDelegate(std::string_view where, Fn&& fn);

namespace detail {
void ReportListenerFailure(std::string_view where, std::exception_ptr error);
}

template <class Fn>
void CallListenerDelegate(std::string_view where, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        detail::ReportListenerFailure(where, std::current_exception());
    }
}

} // namespace hall
