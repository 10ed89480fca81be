/*
 * Keeps settings as rows of one SQLite table, each holding a key, a value and the kind it was
 * stored as. The setters funnel into one upsert, while the getters select by key and kind
 * together, so a mismatch looks like a missing row. One mutex per store serialises statements
 * along with the error text read after them. The application-wide front opens a single store
 * lazily and guards only its pointer with a second mutex.
 */
#include "engine/PlayerPrefs.h"

#include "engine/Application.h"
#include "engine/Log.h"

#include <sqlite3.h>

namespace engine {

namespace {

/// A prepared statement freed on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    // Finalizing a null statement is a no-op, so a failed prepare needs no special case here.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }
    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, so the viewed
    // text need not outlive the call.
    bool BindText(int index, std::string_view text) {
        return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

PrefsStore::PrefsStore(std::filesystem::path file) : m_file(std::move(file)) {
    std::error_code ec;
    if (m_file.has_parent_path()) {
        std::filesystem::create_directories(m_file.parent_path(), ec);
    }
    if (sqlite3_open_v2(m_file.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the error text and has to be
        // closed; it is null only when SQLite could not allocate one.
        log::Error("Settings: cannot open " + m_file.string() + ": " +
                   (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once. It is
    // set first because the statements below may already need locks.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL with synchronous=FULL: each committed write is on disk before the call returns.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
        !Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
              "value)")) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

PrefsStore::~PrefsStore() {
    if (m_db) {
        sqlite3_close(m_db);
    }
}

// Takes no lock itself: DeleteAll calls it with m_mutex held, and that mutex is not recursive. The
// constructor calls it before the store is shared.
bool PrefsStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        log::Error("Settings: " + m_file.string() + ": " + (error ? error : "unknown error"));
        sqlite3_free(error);
        return false;
    }
    return true;
}

// The pointer must match the kind: int for Int, float for Float, std::string_view for Text, since
// the switch casts it back unchecked.
bool PrefsStore::Write(std::string_view key, Kind kind, const void* value) {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        log::Error("Settings: not stored (the database is not open): " + std::string(key));
        return false;
    }
    // The conflict branch replaces the kind as well. After SetInt("a", 1) and SetFloat("a", 2) one
    // row remains with kind 1, so GetInt("a", 7) answers 7.
    Statement st(m_db, "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    if (!st || !st.BindText(1, key) || sqlite3_bind_int(st.get(), 2, static_cast<int>(kind)) != SQLITE_OK) {
        log::Error("Settings: cannot store \"" + std::string(key) + "\": " + sqlite3_errmsg(m_db));
        return false;
    }
    int rc = SQLITE_OK;
    switch (kind) {
    case Kind::Int:
        rc = sqlite3_bind_int(st.get(), 3, *static_cast<const int*>(value));
        break;
    case Kind::Float:
        rc = sqlite3_bind_double(st.get(), 3, *static_cast<const float*>(value));
        break;
    case Kind::Text:
        rc = st.BindText(3, *static_cast<const std::string_view*>(value)) ? SQLITE_OK : SQLITE_ERROR;
        break;
    }
    if (rc != SQLITE_OK || sqlite3_step(st.get()) != SQLITE_DONE) {
        log::Error("Settings: cannot store \"" + std::string(key) + "\": " + sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

bool PrefsStore::SetInt(std::string_view key, int value) {
    return Write(key, Kind::Int, &value);
}
bool PrefsStore::SetFloat(std::string_view key, float value) {
    return Write(key, Kind::Float, &value);
}
bool PrefsStore::SetString(std::string_view key, std::string_view value) {
    return Write(key, Kind::Text, &value);
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return defaultValue;
    }
    // The literal kinds in this and the other getters' queries are the numeric values of Kind, and
    // such rows are already on disk, so renumbering the enum would break reading.
    Statement st(m_db, "SELECT value FROM prefs WHERE key = ?1 AND kind = 0");
    if (st && st.BindText(1, key) && sqlite3_step(st.get()) == SQLITE_ROW) {
        return sqlite3_column_int(st.get(), 0);
    }
    return defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return defaultValue;
    }
    Statement st(m_db, "SELECT value FROM prefs WHERE key = ?1 AND kind = 1");
    if (st && st.BindText(1, key) && sqlite3_step(st.get()) == SQLITE_ROW) {
        // The float was widened to double when stored, which is exact, so narrowing returns the
        // same value.
        return static_cast<float>(sqlite3_column_double(st.get(), 0));
    }
    return defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return std::string(defaultValue);
    }
    Statement st(m_db, "SELECT value FROM prefs WHERE key = ?1 AND kind = 2");
    if (st && st.BindText(1, key) && sqlite3_step(st.get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        // The size is asked for after the text conversion, so it counts the bytes of that text.
        // Using it keeps embedded zero bytes.
        int size = sqlite3_column_bytes(st.get(), 0);
        // A view with a null data pointer is stored as SQL NULL and reads back as an empty string,
        // not as the default. The copy is made before the statement, which owns the text, is
        // finalized.
        return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    }
    return std::string(defaultValue);
}

// Ignores the kind, so a key can exist while a getter of another kind still answers its default.
bool PrefsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return false;
    }
    Statement st(m_db, "SELECT 1 FROM prefs WHERE key = ?1");
    return st && st.BindText(1, key) && sqlite3_step(st.get()) == SQLITE_ROW;
}

bool PrefsStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return false;
    }
    Statement st(m_db, "DELETE FROM prefs WHERE key = ?1");
    // Deleting a key that does not exist also ends in SQLITE_DONE and therefore answers true.
    if (!st || !st.BindText(1, key) || sqlite3_step(st.get()) != SQLITE_DONE) {
        log::Error("Settings: cannot delete \"" + std::string(key) + "\": " + sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

bool PrefsStore::DeleteAll() {
    std::lock_guard lock(m_mutex);
    return m_db && Exec("DELETE FROM prefs");
}

std::mutex& PlayerPrefs::Mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PrefsStore>& PlayerPrefs::Instance() {
    static std::shared_ptr<PrefsStore> instance;
    return instance;
}

// A store that failed to open is kept too, so opening is not retried until Close() has dropped it.
PrefsStore& PlayerPrefs::Store() {
    std::lock_guard lock(Mutex());
    auto& instance = Instance();
    if (!instance) {
        instance = std::make_shared<PrefsStore>(std::filesystem::path(Application::PersistentDataPath()) /
                                                kFileName);
    }
    return *instance;
}

// Destroys the store, so a reference obtained from Store() must not be used afterwards.
void PlayerPrefs::Close() {
    std::lock_guard lock(Mutex());
    Instance().reset();
}

} // namespace engine
