#pragma once
// The script-visible API as the live registration records it: every class with its module, base
// and members (kind, static or not, parameter and value types), every enumeration, and the adapters
// that turn a script function into a host delegate. hallhost
// --api-dump writes it; tools/api_docs.py turns it into the reference and the editor annotations.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace binding {
class State;
}

namespace hall {

/// The API of the classes registered with `state`, in registration order.
nlohmann::json DescribeScriptApi(const binding::State& state);

/// The API of a runtime registered as hallhost registers it (no update, no scripts run).
nlohmann::json DescribeHostScriptApi();

/// Writes DescribeHostScriptApi() to `file` (pretty, ends in a line feed). Returns the exit code and
/// logs why on failure.
int WriteApiDump(const std::filesystem::path& file);

} // namespace hall
