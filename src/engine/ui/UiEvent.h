#pragma once
// A control's event: several listeners, run in the order they were added. A listener that throws is
// logged and the next one runs. Listeners may add or remove listeners while the event runs: removed
// ones do not run any more, added ones run from the next invocation.

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

namespace ui_detail {
/// Logs the exception a listener threw (defined in UiEvent.cpp).
void ReportListenerError(std::string_view eventName, std::exception_ptr error);
} // namespace ui_detail

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    explicit UiEvent(std::string_view name = "UI event") : m_name(name) {}
    UiEvent(const UiEvent&) = delete; // listeners belong to one control
    UiEvent& operator=(const UiEvent&) = delete;

    /// Returns an id for RemoveListener (never 0).
    int AddListener(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{m_nextId++, std::move(listener), false});
        m_entries.push_back(entry);
        return entry->id;
    }
    /// False when no listener has this id.
    bool RemoveListener(int id) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : m_entries) {
            e->removed = true;
        }
        m_entries.clear();
    }
    std::size_t ListenerCount() const { return m_entries.size(); }

    void Invoke(Args... args) {
        auto snapshot = m_entries; // entries are shared: removal during the walk is seen
        for (const auto& entry : snapshot) {
            if (entry->removed || !entry->fn) {
                continue;
            }
            try {
                entry->fn(args...);
            } catch (...) {
                ui_detail::ReportListenerError(m_name, std::current_exception());
            }
        }
    }

private:
    struct Entry {
        int id;
        Listener fn;
        bool removed;
    };
    std::string_view m_name;
    std::vector<std::shared_ptr<Entry>> m_entries;
    int m_nextId = 1;
};

} // namespace engine
