#pragma once
// Process-wide set-up of the transfer library.

#include <string>
#include <string_view>

namespace engine {

/// Runs the transfer library's global set-up once. Call it first in main, before any thread starts;
/// it is also safe to call from any thread any number of times (WebService calls it too).
void InitWebGlobal();

/// `url` without its query and fragment, for error texts and log lines: a query may carry a password.
std::string UrlForLog(std::string_view url);

} // namespace engine
