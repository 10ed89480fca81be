/*
 * Plays back scripted advert outcomes and records the calls made to it. AdScript::Parse turns TOML
 * text into queues of outcomes, readiness flags and switch reports, and rejects bad input with its
 * position in the file. RecordingAdSdk owns the script and uses up one queue entry per show
 * request; an empty queue means failure. The mutex guards the script and the click listener, and
 * callbacks run after it is released, on the caller's thread and before the call returns.
 */
#include "device/RecordingAdSdk.h"

#include "device/DeviceCallLog.h"
#include "engine/Log.h"

#include <fstream>
#include <sstream>
#include <toml++/toml.h>

namespace hall {

namespace {

// The first argument of every record written here, which marks the entries as coming from this
// back end.
constexpr const char* kApi = "sdk";

std::string Where(const std::string& name, const toml::source_region& region) {
    return name + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
}

// Reads the list under `key` and maps each text to its value in `words`, keeping the order and any
// repeats of the list. One template serves both outcome enums; the caller supplies the accepted
// words.
template <class E>
std::deque<E> ReadOutcomes(const toml::table& table, const char* key, const std::string& name,
                           const std::vector<std::pair<const char*, E>>& words) {
    std::deque<E> out;
    const toml::node* node = table.get(key);
    // A missing key is not an error: the empty queue makes every request of that kind fail.
    if (!node)
        return out;
    const toml::array* list = node->as_array();
    if (!list)
        throw AdScriptError(Where(name, node->source()) + ": " + key + " must be a list of texts");
    for (const toml::node& item : *list) {
        // Null when the item is not a text, so a number in the list ends in the same error as an
        // unknown word.
        const auto* text = item.as_string();
        bool found = false;
        if (text) {
            for (const auto& [word, value] : words) {
                if (text->get() == word) {
                    out.push_back(value);
                    found = true;
                }
            }
        }
        if (!found) {
            std::string valid;
            // Builds the list of accepted words for the message. With the reward words, an entry
            // "skipped" is reported as: rewards takes "watched", "closed", "failed".
            for (const auto& [word, value] : words)
                valid += (valid.empty() ? "\"" : ", \"") + std::string(word) + "\"";
            throw AdScriptError(Where(name, item.source()) + ": " + key + " takes " + valid);
        }
    }
    return out;
}

// A missing key reads as false, but a value of another type is an error, so the text "true" in
// quotes is rejected and not converted.
bool ReadBool(const toml::table& table, const char* key, const std::string& name) {
    const toml::node* node = table.get(key);
    if (!node)
        return false;
    if (!node->is_boolean())
        throw AdScriptError(Where(name, node->source()) + ": " + key + " must be true or false");
    return node->as_boolean()->get();
}

} // namespace

AdScript AdScript::Parse(std::string_view text, const std::string& name) {
    toml::table root;
    // Parser errors are rethrown as AdScriptError, so callers handle syntax errors and wrong
    // content through one type with one message format.
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        throw AdScriptError(Where(name, e.source()) + ": " + std::string(e.description()));
    }
    AdScript script;
    // Unknown top-level keys are refused. Otherwise a misspelt "reward" would be passed over and
    // every rewarded request would fail with no hint why. The position in the message is that of
    // the key's value.
    for (const auto& [key, node] : root) {
        const std::string_view k = key.str();
        if (k != "rewards" && k != "interstitials" && k != "ready" && k != "switch")
            throw AdScriptError(Where(name, node.source()) + ": unknown key " + std::string(k));
    }
    script.rewards = ReadOutcomes<Reward>(
        root, "rewards", name,
        {{"watched", Reward::Watched}, {"closed", Reward::Closed}, {"failed", Reward::Failed}});
    script.interstitials = ReadOutcomes<Interstitial>(
        root, "interstitials", name, {{"closed", Interstitial::Closed}, {"failed", Interstitial::Failed}});
    // Without a [ready] table both flags keep their default of false.
    if (const toml::node* ready = root.get("ready")) {
        const toml::table* table = ready->as_table();
        if (!table)
            throw AdScriptError(Where(name, ready->source()) + ": ready must be a table");
        script.rewardedReady = ReadBool(*table, "rewarded", name);
        script.interstitialReady = ReadBool(*table, "interstitial", name);
    }
    if (const toml::node* switches = root.get("switch")) {
        const toml::array* list = switches->as_array();
        if (!list)
            throw AdScriptError(Where(name, switches->source()) +
                                ": switch must be an array of tables ([[switch]])");
        for (const toml::node& item : *list) {
            const toml::table* entry = item.as_table();
            // An item that is not a table leaves `type` null too, so one test covers a wrong item,
            // a missing type and a type that is not an integer.
            const toml::node* type = entry ? entry->get("type") : nullptr;
            if (!type || !type->is_integer())
                throw AdScriptError(Where(name, item.source()) + ": a switch needs an integer type");
            // Order and repeats are kept, so the same type can be reported twice with different
            // results. An entry with type = 0 and no result becomes (0, false).
            script.switches.emplace_back(static_cast<int>(type->as_integer()->get()),
                                         ReadBool(*entry, "result", name));
        }
    }
    return script;
}

// Reads the whole file before parsing. An empty file is valid and gives the default script, in
// which nothing is ready and every show request fails.
AdScript AdScript::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw AdScriptError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string());
}

// The script is taken by value because show requests remove entries from it; each back end
// consumes its own copy.
RecordingAdSdk::RecordingAdSdk(AdScript script) : m_script(std::move(script)) {}

void RecordingAdSdk::Initialize(std::function<void()> initCallback, bool logging) {
    DeviceCallLog::Record(kApi, "Initialize", {{"logging", logging}});
    engine::log::Info("AdSdk (headless): initialised");
    if (initCallback)
        initCallback();
}

// Replaces the earlier listener; an empty one removes it. The listener is called only for a
// rewarded request whose outcome is Watched.
void RecordingAdSdk::SetRewardClickListener(std::function<void()> listener) {
    DeviceCallLog::Record(kApi, "SetRewardClickListener");
    std::lock_guard lock(m_mutex);
    m_clickListener = std::move(listener);
}

// Reports the script's switches once, during this call, and does not keep the listener. The
// requested features are recorded but do not filter the reports, so a listener must check the type
// it is given.
void RecordingAdSdk::ListenFeatureSwitches(const std::vector<int>& features,
                                           std::function<void(int, bool)> listener) {
    DeviceCallLog::Record(kApi, "ListenFeatureSwitches", {{"features", features}});
    // The reports are copied under the lock and delivered without it. std::mutex is not recursive,
    // so a listener that called back into this object would otherwise deadlock.
    std::vector<std::pair<int, bool>> reports;
    {
        std::lock_guard lock(m_mutex);
        reports = m_script.switches;
    }
    // Without a listener the registration is still recorded, but no "switch" entries follow, as
    // nothing is delivered.
    if (!listener)
        return;
    for (const auto& [type, result] : reports) {
        DeviceCallLog::Record(kApi, "switch", {{"type", type}, {"result", result}});
        listener(type, result);
    }
}

void RecordingAdSdk::ShowPrivacyPolicy() {
    DeviceCallLog::Record(kApi, "ShowPrivacyPolicy");
    engine::log::Info("AdSdk (headless): privacy policy");
}

// Takes the next scripted outcome and reports it through one of the two outcome callbacks. With
// rewards = ["watched", "closed"], the first request calls onReward(true), the second
// onReward(false), and the third and later ones onShowFailed.
void RecordingAdSdk::ShowRewardedAd(int position, std::function<void(bool)> onReward,
                                    std::function<void()> onShowFailed, bool showToast) {
    DeviceCallLog::Record(kApi, "ShowRewardedAd", {{"position", position}, {"showToast", showToast}});
    // Stays Failed when the queue is empty, which is how a used-up script turns into failed
    // requests.
    AdScript::Reward outcome = AdScript::Reward::Failed;
    std::function<void()> click;
    {
        std::lock_guard lock(m_mutex);
        if (!m_script.rewards.empty()) {
            outcome = m_script.rewards.front();
            m_script.rewards.pop_front();
        }
        // Copied under the lock so that it can be called after the lock is released, even if
        // another thread replaces the listener meanwhile.
        click = m_clickListener;
    }
    switch (outcome) {
    case AdScript::Reward::Watched:
        DeviceCallLog::Record(kApi, "reward", {{"position", position}, {"rewarded", true}});
        // The click is reported before the reward, and only for a watched advert.
        if (click)
            click();
        if (onReward)
            onReward(true);
        break;
    case AdScript::Reward::Closed:
        DeviceCallLog::Record(kApi, "reward", {{"position", position}, {"rewarded", false}});
        if (onReward)
            onReward(false);
        break;
    case AdScript::Reward::Failed:
        DeviceCallLog::Record(kApi, "showFailed", {{"position", position}});
        engine::log::Info("AdSdk (headless): no rewarded advert at position " + std::to_string(position));
        if (onShowFailed)
            onShowFailed();
        break;
    }
}

// The answer is the script's fixed flag and does not depend on the queue: it can be true while the
// next request fails, or false while a "watched" entry is waiting.
bool RecordingAdSdk::IsRewardedAdReady() {
    std::lock_guard lock(m_mutex);
    DeviceCallLog::Record(kApi, "IsRewardedAdReady", {{"answer", m_script.rewardedReady}});
    return m_script.rewardedReady;
}

// Both outcomes end in onClosed, so the caller cannot tell them apart; only the call log and the
// extra log line show which one it was.
void RecordingAdSdk::ShowInterstitial(int position, std::function<void()> onClosed, int type) {
    DeviceCallLog::Record(kApi, "ShowInterstitial", {{"position", position}, {"type", type}});
    AdScript::Interstitial outcome = AdScript::Interstitial::Failed;
    {
        std::lock_guard lock(m_mutex);
        if (!m_script.interstitials.empty()) {
            outcome = m_script.interstitials.front();
            m_script.interstitials.pop_front();
        }
    }
    // The interface has no failure callback for interstitials: a failed one is closed at once.
    DeviceCallLog::Record(kApi,
                          outcome == AdScript::Interstitial::Closed ? "interstitialClosed" : "showFailed",
                          {{"position", position}});
    if (outcome == AdScript::Interstitial::Failed)
        engine::log::Info("AdSdk (headless): no interstitial at position " + std::to_string(position));
    if (onClosed)
        onClosed();
}

// Like the rewarded query, this returns a fixed flag that showing interstitials does not change.
bool RecordingAdSdk::IsInterstitialReady() {
    std::lock_guard lock(m_mutex);
    DeviceCallLog::Record(kApi, "IsInterstitialReady", {{"answer", m_script.interstitialReady}});
    return m_script.interstitialReady;
}

void RecordingAdSdk::ShowBanner() {
    DeviceCallLog::Record(kApi, "ShowBanner", {{"align", "centre-bottom"}});
    engine::log::Info("AdSdk (headless): banner shown");
}

void RecordingAdSdk::HideBanner() {
    DeviceCallLog::Record(kApi, "HideBanner");
    engine::log::Info("AdSdk (headless): banner hidden");
}

void RecordingAdSdk::LevelStart(const std::string& level) {
    DeviceCallLog::Record(kApi, "LevelStart", {{"level", level}});
    engine::log::Info("AdSdk (headless): level start " + level);
}

void RecordingAdSdk::LevelEnd(const std::string& level, int result) {
    DeviceCallLog::Record(kApi, "LevelEnd", {{"level", level}, {"result", result}});
    engine::log::Info("AdSdk (headless): level end " + level + " " + std::to_string(result));
}

// The call log gets the full parameter map, while the text log gets only its size.
void RecordingAdSdk::Event(const std::string& name, const std::map<std::string, std::string>& parameters) {
    DeviceCallLog::Record(kApi, "Event", {{"name", name}, {"parameters", parameters}});
    engine::log::Info("AdSdk (headless): event " + name + " with " + std::to_string(parameters.size()) +
                      " parameters");
}

} // namespace hall
