/*
 * Checks that settings written to a database file can be read back within one store, after a
 * reopen and through the static PlayerPrefs. Getters take a default to return when there is no
 * usable value, and writes report success as a bool.
 */
#include "engine/PlayerPrefs.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using enginetest::TempDir;

TEST(PlayerPrefs, EveryValueSurvivesAReopenOfTheDatabase) {
    TempDir dir;
    // The folder "nested" does not exist yet, so opening the store has to create it.
    const auto file = dir.Path() / "nested" / "prefs.sqlite3";
    {
        // The inner scope destroys this store before the file is opened again, so the later reads
        // come from the file.
        engine::PrefsStore store(file);
        ASSERT_TRUE(store.IsOpen());
        EXPECT_TRUE(store.SetInt("coins", 42));
        EXPECT_TRUE(store.SetFloat("volume", 0.75f));
        // A quote and SQL text in a value must be kept as plain data and come back unchanged.
        EXPECT_TRUE(store.SetString("name", "玩家'; DROP TABLE prefs; --"));
        EXPECT_TRUE(store.SetInt("gone", 1));
        EXPECT_TRUE(store.DeleteKey("gone"));
        EXPECT_TRUE(store.SetInt("coins", 43)); // overwrite
    }
    engine::PrefsStore reopened(file);
    EXPECT_EQ(reopened.GetInt("coins"), 43);
    EXPECT_FLOAT_EQ(reopened.GetFloat("volume"), 0.75f);
    EXPECT_EQ(reopened.GetString("name"), "玩家'; DROP TABLE prefs; --");
    EXPECT_FALSE(reopened.HasKey("gone"));
    EXPECT_TRUE(reopened.HasKey("coins"));
}

TEST(PlayerPrefs, DefaultsForMissingKeysAndForValuesOfAnotherKind) {
    TempDir dir;
    engine::PrefsStore store(dir.Path() / "prefs.sqlite3");
    // A string that looks like a number is not converted: GetInt and GetFloat return their
    // defaults, and only GetString sees "7".
    store.SetString("text", "7");
    struct Case {
        const char* key;
        int intDefault;
        float floatDefault;
        const char* textDefault;
        int expectInt;
        float expectFloat;
        std::string expectText;
    };
    const Case cases[] = {
        {"absent", 5, 1.5f, "d", 5, 1.5f, "d"},
        {"text", 5, 1.5f, "d", 5, 1.5f, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.GetInt(c.key, c.intDefault), c.expectInt);
        EXPECT_FLOAT_EQ(store.GetFloat(c.key, c.floatDefault), c.expectFloat);
        EXPECT_EQ(store.GetString(c.key, c.textDefault), c.expectText);
    }
    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("text"));
}

TEST(PlayerPrefs, AnUnopenableDatabaseFailsEveryWrite) {
    enginetest::LogCapture logs;
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "prefs.sqlite3"); // a folder where the file should be
    engine::PrefsStore store(dir.Path() / "prefs.sqlite3");
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.SetInt("a", 1));
    EXPECT_EQ(store.GetInt("a", 9), 9);
    EXPECT_TRUE(logs.Contains("Settings:", engine::LogType::Error));
}

TEST(PlayerPrefs, TheStaticStoreLivesInThePersistentDataRoot) {
    TempDir dir;
    engine::Application::SetPersistentDataPath(dir.Path().string());
    // Drops any store that is already open, so the next call opens one under the new path.
    engine::PlayerPrefs::Close();
    EXPECT_TRUE(engine::PlayerPrefs::SetInt("music", 1));
    // Closing again makes the GetInt below read from a reopened file.
    engine::PlayerPrefs::Close();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "prefs.sqlite3"));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("music"), 1);
    engine::PlayerPrefs::Close();
    engine::Application::ResetToDefaults();
}

} // namespace
