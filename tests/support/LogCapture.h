/*
 * Registers a log callback for the lifetime of one object and stores each line with its level, so
 * a test can search or count what was logged. A mutex guards the stored lines, since logging and
 * queries may come from different threads.
 */
#pragma once
// Collects engine log lines while alive, with standard error kept quiet. Shared by every test folder.

#include "engine/Log.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture() {
        engine::log::SetStderrEnabled(false);
        m_id = engine::log::AddCallback(
            [this](std::string_view message, std::string_view, engine::LogType type) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(std::string(message), type);
            });
    }
    ~LogCapture() {
        // Removed before the members are destroyed, because the callback writes into them through
        // this.
        engine::log::RemoveCallback(m_id);
        engine::log::SetStderrEnabled(true);
    }
    // The registered callback holds this object's address, so a copy would receive no lines and
    // would remove the same callback a second time.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(std::string_view text, engine::LogType type) const {
        std::lock_guard lock(m_mutex);
        for (const auto& [line, t] : m_lines) {
            if (t == type && line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    /// Lines of this level.
    std::size_t Count(engine::LogType type) const {
        std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& line : m_lines)
            n += line.second == type ? 1 : 0;
        return n;
    }
    /// Lines containing `text`, at any level.
    std::size_t Count(std::string_view text) const {
        std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& line : m_lines)
            n += line.first.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Returns a copy, so the caller can walk it without the lock while new lines arrive.
    std::vector<std::pair<std::string, engine::LogType>> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, engine::LogType>> m_lines;
    int m_id = 0;
};

} // namespace testsupport
