#pragma once
// Stored key/value settings (int, float, text) in an SQLite database. Every write is durable when it
// returns (synchronous=FULL), so a crash right after a Set loses nothing.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

/// One settings database file. Thread-safe. A value read with the getter of another kind than it was
/// stored as answers the default.
class PrefsStore {
public:
    /// Opens or creates the database (and its folder); on failure IsOpen() is false, the reason is
    /// logged and every Set answers false.
    explicit PrefsStore(std::filesystem::path file);
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    const std::filesystem::path& File() const { return m_file; }

    bool SetInt(std::string_view key, int value);
    int GetInt(std::string_view key, int defaultValue = 0) const;
    bool SetFloat(std::string_view key, float value);
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    bool SetString(std::string_view key, std::string_view value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

private:
    enum class Kind { Int = 0, Float = 1, Text = 2 };
    bool Write(std::string_view key, Kind kind, const void* value);
    bool Exec(const char* sql);

    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    mutable std::mutex m_mutex;
};

/// The application's settings: a PrefsStore at <persistent data root>/prefs.sqlite3, opened on first use.
class PlayerPrefs {
public:
    static constexpr const char* kFileName = "prefs.sqlite3";

    static bool SetInt(std::string_view key, int value) { return Store().SetInt(key, value); }
    static int GetInt(std::string_view key, int defaultValue = 0) {
        return Store().GetInt(key, defaultValue);
    }
    static bool SetFloat(std::string_view key, float value) { return Store().SetFloat(key, value); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Store().GetFloat(key, defaultValue);
    }
    static bool SetString(std::string_view key, std::string_view value) {
        return Store().SetString(key, value);
    }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Store().GetString(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Store().HasKey(key); }
    static bool DeleteKey(std::string_view key) { return Store().DeleteKey(key); }
    static bool DeleteAll() { return Store().DeleteAll(); }
    /// Writes are already durable; kept for callers that save explicitly.
    static void Save() {}

    static PrefsStore& Store();
    /// Closes the store; the next use opens it again at the (possibly changed) persistent data root.
    static void Close();

private:
    static std::mutex& Mutex();
    static std::shared_ptr<PrefsStore>& Instance();
};

} // namespace engine
