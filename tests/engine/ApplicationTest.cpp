/*
 * Checks the process-wide application settings: the emulated platform, where persistent data goes,
 * and the paths and defaults for packaged content. The settings are static and would leak from one
 * test into the next, so each test ends with ResetToDefaults. The path tests also change
 * environment variables, through a scoped helper that puts the old values back when its block
 * ends.
 */
#include "engine/Application.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

/// Sets or clears an environment variable for the test's duration.
class EnvVar {
public:
    // A null `value` removes the variable. Only the pointer to the name is kept, so the name must
    // outlive this object, as a string literal does.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because setenv may invalidate the pointer that getenv
            // returned.
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Tests whether a value was saved, not whether it is empty: a variable that was set to ""
    // comes back as "", and only one that was unset is removed.
    ~EnvVar() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Application, PlatformIdsAndEmulation) {
    engine::Application::ResetToDefaults();
    EXPECT_EQ(engine::Application::Platform(), engine::RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(engine::Application::IsEditor());
    struct Case {
        const char* name;
        int id;
        bool mobile;
    };
    // The ids are compared as plain numbers, so reordering or renumbering the enum fails here even
    // if the names still parse.
    const Case cases[] = {
        {"linux", 13, false}, {"android", 11, true}, {"ios", 8, true}, {"windows", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto platform = engine::Application::ParsePlatform(c.name);
        // The optional is dereferenced next, so an unknown name has to stop the test here.
        ASSERT_TRUE(platform);
        engine::Application::SetPlatform(*platform);
        EXPECT_EQ(static_cast<int>(engine::Application::Platform()), c.id);
        EXPECT_EQ(engine::Application::IsMobilePlatform(), c.mobile);
    }
    EXPECT_FALSE(engine::Application::ParsePlatform("amiga"));
    EXPECT_EQ(static_cast<int>(engine::RuntimePlatform::OSXEditor), 0);
    EXPECT_EQ(static_cast<int>(engine::RuntimePlatform::WindowsEditor), 7);
    engine::Application::ResetToDefaults();
}

TEST(Application, PersistentRootFollowsXdgUnlessSet) {
    engine::Application::ResetToDefaults();
    {
        EnvVar xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(engine::Application::PersistentDataPath(), "/srv/data/hallhost");
    }
    {
        // The XDG rules call for absolute paths, so a relative value is treated as if unset and
        // the path falls back to .local/share under HOME.
        EnvVar xdg("XDG_DATA_HOME", "relative/ignored");
        EnvVar home("HOME", "/home/player");
        EXPECT_EQ(engine::Application::PersistentDataPath(), "/home/player/.local/share/hallhost");
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", "/home/player");
        EXPECT_EQ(engine::Application::PersistentDataPath(), "/home/player/.local/share/hallhost");
        // An explicit path wins over both variables, is used without the "hallhost" suffix, and
        // loses its trailing slash.
        engine::Application::SetPersistentDataPath("/tmp/explicit/");
        EXPECT_EQ(engine::Application::PersistentDataPath(), "/tmp/explicit");
    }
    engine::Application::ResetToDefaults();
}

TEST(Application, PackagedContentLivesUnderTheDataPath) {
    // The trailing slash is dropped on setting, so joining "StreamingAssets" does not produce a
    // double slash.
    engine::Application::SetDataPath("/opt/hall/app/");
    EXPECT_EQ(engine::Application::DataPath(), "/opt/hall/app");
    EXPECT_EQ(engine::Application::StreamingAssetsPath(), "/opt/hall/app/StreamingAssets");
    EXPECT_EQ(engine::Screen::Width(), 1280);
    EXPECT_EQ(engine::Screen::Height(), 720);
    EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    engine::Application::ResetToDefaults();
}

} // namespace
