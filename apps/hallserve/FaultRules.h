#pragma once
// Fault injection of the development HTTP server: rules that make matching requests fail, stall,
// crawl, lose their length, end early or carry the wrong bytes, so clients can be tested against them.

#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

enum class FaultKind { Fail, Reset, Stall, NoLength, Throttle, Close, Corrupt, NoRange };

/// One rule. Text form: "PATTERN KIND [key=value]..." (see FaultRuleSyntax()).
struct FaultRule {
    std::string pattern;
    FaultKind kind = FaultKind::Fail;
    /// Requests the rule still applies to; -1 = every request.
    std::int64_t count = -1;
    int status = 500;            ///< fail
    std::int64_t after = 0;      ///< stall, close: bytes sent first
    double seconds = 5.0;        ///< stall
    std::int64_t rate = 0;       ///< throttle: bytes per second
    bool closeDelimited = false; ///< nolength: close the connection instead of chunking

    /// Text form that parses back to the same rule.
    std::string ToText() const;
    nlohmann::json ToJson() const;
};

/// What the rules ask of one response.
struct FaultPlan {
    std::optional<int> failStatus;
    bool reset = false;
    std::optional<std::int64_t> stallAfter;
    double stallSeconds = 0;
    bool noLength = false;
    bool closeDelimited = false;
    std::int64_t throttle = 0;
    std::optional<std::int64_t> closeAfter;
    bool corrupt = false;
    /// Answer the whole file (200) even when a byte range was asked for.
    bool noRange = false;
    /// Kinds applied, for the request log ("stall,throttle").
    std::string Describe() const;
    bool Empty() const;
};

/// Parses the text form; throws std::invalid_argument with a message naming the bad part.
FaultRule ParseFaultRule(std::string_view text);
/// A rule from JSON: either its text form or an object with the fields "pattern", "kind", "count",
/// "status", "after", "seconds", "rate" and "mode". Throws std::invalid_argument.
FaultRule FaultRuleFromJson(const nlohmann::json& value);
/// The rule syntax, for --help and error messages.
std::string_view FaultRuleSyntax();

/// The live rule list; thread-safe (request threads match, the control route edits).
class FaultSet {
public:
    void Add(FaultRule rule);
    void Clear();
    std::vector<FaultRule> List() const;
    /// Matches `path` (without its leading "/" and query) and uses up one request of each rule
    /// applied. A fail or reset rule applies alone (the first one that matches); otherwise every
    /// matching body rule applies together.
    FaultPlan Take(std::string_view path);

private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
};

} // namespace hall
