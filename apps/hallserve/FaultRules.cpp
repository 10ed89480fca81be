/*
 * Turns fault rules given as text or JSON into FaultRule values, keeps them in a shared list and
 * decides which faults the answer to a request path gets. Both input forms use SetKey for numbers
 * and modes and end in Validate, so the same limits hold for both. FaultSet guards its list with a
 * mutex, and Take merges matching rules into one FaultPlan and counts down their limits under a
 * single lock. ToText and ToJson write rules back out, the JSON in a shape that FaultRuleFromJson
 * reads again.
 */
#include "FaultRules.h"

#include <charconv>
#include <fnmatch.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace hall {
namespace {

struct KindName {
    FaultKind kind;
    std::string_view name;
};

// The one table for both directions between kind and name. A new kind also needs its case in
// ToText, ToJson and Take, and a line in Describe.
constexpr KindName kKinds[] = {
    {FaultKind::Fail, "fail"},         {FaultKind::Reset, "reset"},       {FaultKind::Stall, "stall"},
    {FaultKind::NoLength, "nolength"}, {FaultKind::Throttle, "throttle"}, {FaultKind::Close, "close"},
    {FaultKind::Corrupt, "corrupt"},   {FaultKind::NoRange, "norange"},
};

std::string_view KindText(FaultKind kind) {
    for (const auto& entry : kKinds)
        if (entry.kind == kind)
            return entry.name;
    return "fail";
}

FaultKind KindFromText(std::string_view text) {
    for (const auto& entry : kKinds)
        if (entry.name == text)
            return entry.kind;
    // Builds the list of valid names from the table, so the message follows when a kind is added.
    std::string valid;
    for (const auto& entry : kKinds)
        valid += (valid.empty() ? "" : ", ") + std::string(entry.name);
    throw std::invalid_argument("unknown fault kind \"" + std::string(text) + "\" (expected " + valid + ")");
}

std::int64_t ParseInteger(std::string_view key, std::string_view text, std::int64_t min) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no spaces and stops at the first character it cannot use, so "5x", " 5" and
    // an empty text all fail here, as does a number too large for 64 bits.
    if (error != std::errc() || end != text.data() + text.size() || value < min)
        throw std::invalid_argument("fault " + std::string(key) + "=" + std::string(text) +
                                    ": expected an integer of at least " + std::to_string(min));
    return value;
}

double ParseSeconds(std::string_view text) {
    try {
        std::size_t used = 0;
        double value = std::stod(std::string(text), &used);
        // Written so that NaN fails too, since its comparisons are false. A text stod cannot read
        // throws, is caught and ends in the same message as a value out of range.
        if (used == text.size() && value >= 0 && value <= 3600)
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("fault seconds=" + std::string(text) + ": expected 0 to 3600");
}

// Does not ask whether the key suits the kind: "rate" on a stall rule is stored, but Take does not
// use it. A key given twice keeps its last value.
void SetKey(FaultRule& rule, std::string_view key, std::string_view value) {
    // At least 1, because a count of 0 marks a used-up rule; unlimited rules simply leave the key
    // out.
    if (key == "count")
        rule.count = ParseInteger(key, value, 1);
    else if (key == "status") {
        std::int64_t status = ParseInteger(key, value, 100);
        if (status > 599)
            throw std::invalid_argument("fault status=" + std::string(value) + ": expected 100 to 599");
        rule.status = static_cast<int>(status);
    } else if (key == "after")
        rule.after = ParseInteger(key, value, 0);
    else if (key == "seconds")
        rule.seconds = ParseSeconds(value);
    else if (key == "rate")
        rule.rate = ParseInteger(key, value, 1);
    else if (key == "mode") {
        if (value != "chunked" && value != "close")
            throw std::invalid_argument("fault mode=" + std::string(value) + ": expected chunked or close");
        rule.closeDelimited = value == "close";
    } else
        throw std::invalid_argument("unknown fault key \"" + std::string(key) + "\"");
}

void Validate(const FaultRule& rule) {
    if (rule.pattern.empty())
        throw std::invalid_argument("fault rule needs a path pattern");
    // SetKey already refuses a rate below 1, so this catches a throttle rule that was given no
    // rate at all. It can run only once all keys are read.
    if (rule.kind == FaultKind::Throttle && rule.rate <= 0)
        throw std::invalid_argument("throttle needs rate=BYTES_PER_SECOND");
}

bool Matches(const std::string& pattern, std::string_view path) {
    std::string subject(path);
    // Flags of 0 let "*" cross "/", so "*.assetbundle" matches "a/b.assetbundle". The pattern must
    // cover the whole path, and case counts. The copy above supplies the terminating zero fnmatch
    // needs.
    return ::fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

} // namespace

std::string_view FaultRuleSyntax() {
    // Written by hand, not built from kKinds or SetKey, so a change to kinds, keys or defaults
    // must be made here as well.
    return R"(Fault rules: "PATTERN KIND [key=value]..."
  PATTERN  glob matched against the request path without its leading "/" and query
           ("*" also matches "/"; "*" alone matches every file)
  KIND     fail      answer with status=CODE (default 500) instead of the file
           reset     reset the connection (TCP RST) before any byte of the answer
           stall     send after=K bytes (default 0), then pause seconds=S (default 5), then go on
           nolength  send no Content-Length: mode=chunked (default) or mode=close (end = close)
           throttle  send at most rate=B bytes per second
           close     send after=K bytes (default 0) of the declared length, then close
           corrupt   send other bytes than the file (same length, every byte inverted)
           norange   ignore a byte range asked for: answer the whole file with 200
  count=N  apply to the next N matching requests only (default: all of them)
A fail or reset rule applies alone; the other kinds combine. Examples:
  --fault "*/files.txt fail status=503 count=2"   --fault "*.assetbundle stall after=4096 seconds=4"
Control while running (loopback clients only): GET /_control/faults lists the rules,
POST /_control/faults adds rules (JSON: a rule text, a rule object, or an array of them),
DELETE /_control/faults removes every rule.)";
}

FaultRule ParseFaultRule(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.size() < 2)
        throw std::invalid_argument("fault rule \"" + std::string(text) +
                                    "\": expected \"PATTERN KIND [key=value]...\"");
    FaultRule rule;
    rule.pattern = words[0];
    rule.kind = KindFromText(words[1]);
    for (std::size_t i = 2; i < words.size(); ++i) {
        // Splits at the first "=" only. An empty value as in "status=" passes here and is refused
        // by the number parser.
        auto equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0)
            throw std::invalid_argument("fault rule \"" + std::string(text) + "\": \"" + words[i] +
                                        "\" is not key=value");
        SetKey(rule, std::string_view(words[i]).substr(0, equals),
               std::string_view(words[i]).substr(equals + 1));
    }
    Validate(rule);
    return rule;
}

FaultRule FaultRuleFromJson(const nlohmann::json& value) {
    if (value.is_string())
        return ParseFaultRule(value.get<std::string>());
    if (!value.is_object())
        throw std::invalid_argument("a fault rule is a text or an object");
    FaultRule rule;
    for (const auto& [key, field] : value.items()) {
        if (key == "pattern" && field.is_string())
            rule.pattern = field.get<std::string>();
        else if (key == "kind" && field.is_string())
            rule.kind = KindFromText(field.get<std::string>());
        else if (key == "text")
            continue; // the listing's own text form, informational
        else if (key == "count" && field == -1)
            rule.count = -1;
        else if (key == "mode" && field.is_string())
            SetKey(rule, key, field.get<std::string>());
        else if (field.is_number())
            SetKey(rule, key, field.dump());
        else
            throw std::invalid_argument("fault field \"" + key + "\" has a bad value " + field.dump());
    }
    // Without this test an object lacking a kind would silently run with the default one.
    if (!value.contains("kind"))
        throw std::invalid_argument("fault rule object needs \"kind\"");
    Validate(rule);
    return rule;
}

// Writes only the settings the kind uses, in the syntax ParseFaultRule reads, for example
// "*.assetbundle stall after=4096 seconds=4".
std::string FaultRule::ToText() const {
    std::string text = pattern + " " + std::string(KindText(kind));
    switch (kind) {
    case FaultKind::Fail:
        text += " status=" + std::to_string(status);
        break;
    case FaultKind::Stall:
        text += " after=" + std::to_string(after);
        {
            // The stream prints 4 as "4" and 2.5 as "2.5", where std::to_string would give
            // "4.000000".
            std::ostringstream s;
            s << seconds;
            text += " seconds=" + s.str();
        }
        break;
    case FaultKind::NoLength:
        text += closeDelimited ? " mode=close" : " mode=chunked";
        break;
    case FaultKind::Throttle:
        text += " rate=" + std::to_string(rate);
        break;
    case FaultKind::Close:
        text += " after=" + std::to_string(after);
        break;
    case FaultKind::Reset:
    case FaultKind::Corrupt:
    case FaultKind::NoRange:
        break;
    }
    // A negative count means unlimited and is left out, as in a rule typed without one.
    if (count >= 0)
        text += " count=" + std::to_string(count);
    return text;
}

nlohmann::json FaultRule::ToJson() const {
    nlohmann::json value = {{"pattern", pattern}, {"kind", KindText(kind)}, {"text", ToText()}};
    // Always present, unlike in the text form, so a reader sees -1 for an unlimited rule.
    value["count"] = count;
    switch (kind) {
    case FaultKind::Fail:
        value["status"] = status;
        break;
    case FaultKind::Stall:
        value["after"] = after;
        value["seconds"] = seconds;
        break;
    case FaultKind::NoLength:
        value["mode"] = closeDelimited ? "close" : "chunked";
        break;
    case FaultKind::Throttle:
        value["rate"] = rate;
        break;
    case FaultKind::Close:
        value["after"] = after;
        break;
    case FaultKind::Reset:
    case FaultKind::Corrupt:
    case FaultKind::NoRange:
        break;
    }
    return value;
}

std::string FaultPlan::Describe() const {
    std::string text;
    // Puts a comma only between names, as in "stall,throttle".
    auto add = [&](std::string_view name) { text += (text.empty() ? "" : ",") + std::string(name); };
    if (failStatus)
        add("fail");
    if (reset)
        add("reset");
    if (stallAfter)
        add("stall");
    if (noLength)
        add("nolength");
    if (throttle > 0)
        add("throttle");
    if (closeAfter)
        add("close");
    if (corrupt)
        add("corrupt");
    if (noRange)
        add("norange");
    return text;
}

bool FaultPlan::Empty() const {
    // Rests on Describe, so a fault that Describe does not name would make its plan count as
    // empty.
    return Describe().empty();
}

void FaultSet::Add(FaultRule rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FaultSet::Clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<FaultRule> FaultSet::List() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while other threads add
    // or take rules.
    return m_rules;
}

// Matching and counting down happen under one lock, so two requests at once cannot both use the
// last count of a rule.
FaultPlan FaultSet::Take(std::string_view path) {
    std::lock_guard lock(m_mutex);
    FaultPlan plan;
    auto useUp = [](FaultRule& rule) {
        // Leaves -1 alone, which is why an unlimited rule never runs out.
        if (rule.count > 0)
            --rule.count;
    };
    // Looks for fail and reset rules first, and the first match in list order is the whole plan.
    // Other rules keep their counts: with "* stall count=1" and "* fail count=1", the first
    // request fails and the second stalls.
    for (FaultRule& rule : m_rules) {
        if ((rule.kind != FaultKind::Fail && rule.kind != FaultKind::Reset) || rule.count == 0 ||
            !Matches(rule.pattern, path))
            continue;
        if (rule.kind == FaultKind::Fail)
            plan.failStatus = rule.status;
        else
            plan.reset = true;
        useUp(rule);
        // Erasing invalidates rule and the loop's iterators, so the return must follow at once.
        std::erase_if(m_rules, [](const FaultRule& r) { return r.count == 0; });
        return plan;
    }
    // All matching rules of the other kinds add up. Of two rules of the same kind the later one
    // sets the values, yet both lose a count.
    for (FaultRule& rule : m_rules) {
        if (rule.count == 0 || !Matches(rule.pattern, path))
            continue;
        switch (rule.kind) {
        case FaultKind::Stall:
            plan.stallAfter = rule.after;
            plan.stallSeconds = rule.seconds;
            break;
        case FaultKind::NoLength:
            plan.noLength = true;
            plan.closeDelimited = rule.closeDelimited;
            break;
        case FaultKind::Throttle:
            plan.throttle = rule.rate;
            break;
        case FaultKind::Close:
            plan.closeAfter = rule.after;
            break;
        case FaultKind::Corrupt:
            plan.corrupt = true;
            break;
        case FaultKind::NoRange:
            plan.noRange = true;
            break;
        // A matching rule of these kinds has already returned in the first loop; the cases only
        // complete the switch.
        case FaultKind::Fail:
        case FaultKind::Reset:
            break;
        }
        useUp(rule);
    }
    // Removes used-up rules after the loop, because erasing within it would break the iteration.
    std::erase_if(m_rules, [](const FaultRule& r) { return r.count == 0; });
    return plan;
}

} // namespace hall
