#pragma once
// Figures of one benchmark run held against their targets, printed when the program ends: each
// benchmark records what it measured (its own clock, so paused set-up is left out), and checks
// compare figures of the same run.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace benchtarget {

class Report {
public:
    static Report& Get() {
        static Report report;
        return report;
    }

    void Set(const std::string& key, double value) {
        std::lock_guard lock(m_lock);
        m_values[key] = value;
    }
    std::optional<double> Value(const std::string& key) const {
        std::lock_guard lock(m_lock);
        auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional<double>(it->second);
    }

    /// `figure` computes the value from the recorded ones (nothing: not measured in this run).
    /// `atLeast`: the target is a lower bound, else an upper bound.
    void Check(std::string what, std::function<std::optional<double>(const Report&)> figure, double target,
               bool atLeast, std::string unit) {
        m_checks.push_back({std::move(what), std::move(figure), target, atLeast, std::move(unit)});
    }

    ~Report() {
        if (m_checks.empty()) {
            return;
        }
        std::printf("\nAgainst the targets (figures of this run):\n");
        for (const CheckItem& c : m_checks) {
            const std::optional<double> v = c.figure(*this);
            if (!v) {
                std::printf("  %-58s not measured in this run\n", c.what.c_str());
                continue;
            }
            const bool met = c.atLeast ? *v >= c.target : *v <= c.target;
            std::printf("  %-58s %10.3f %-6s (%s %.3f) %s\n", c.what.c_str(), *v, c.unit.c_str(),
                        c.atLeast ? "at least" : "at most", c.target, met ? "met" : "NOT MET");
        }
    }

private:
    struct CheckItem {
        std::string what;
        std::function<std::optional<double>(const Report&)> figure;
        double target;
        bool atLeast;
        std::string unit;
    };
    mutable std::mutex m_lock;
    std::map<std::string, double> m_values;
    std::vector<CheckItem> m_checks;
};

/// The ratio of two recorded values, when both were measured.
inline std::function<std::optional<double>(const Report&)> Ratio(std::string numerator,
                                                                 std::string denominator) {
    return [numerator, denominator](const Report& r) -> std::optional<double> {
        auto a = r.Value(numerator);
        auto b = r.Value(denominator);
        if (!a || !b || *b == 0) {
            return std::nullopt;
        }
        return *a / *b;
    };
}
inline std::function<std::optional<double>(const Report&)> Figure(std::string key) {
    return [key](const Report& r) { return r.Value(key); };
}

/// Seconds on a steady clock, for benchmarks of several threads.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// CPU seconds of the calling thread, for single-threaded benchmarks on a shared machine (as the
/// CPU column of Google Benchmark).
inline double CpuNow() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace benchtarget
