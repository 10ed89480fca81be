/*
 * Checks the directories and URLs that Util and AppConst derive from the platform, the application
 * paths and the app name, and the limits on where SaveFile may write. The fixture resets
 * Application, sets two known paths and applies the default settings; a test then changes one
 * input and reads the results afresh. Application keeps its state for the whole process, so it is
 * reset again after each test.
 */
#include "core/AppConst.h"
#include "core/HostSettings.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using engine::Application;
using engine::RuntimePlatform;
using hall::AppConst;
using hall::Util;

class PathsTest : public testing::Test {
protected:
    void SetUp() override {
        // The reset has to come first; after the two setters it would discard their paths.
        Application::ResetToDefaults();
        Application::SetDataPath("/app/data");
        Application::SetPersistentDataPath("/persist");
        AppConst::ApplySettings(hall::DefaultHostSettings(), "/persist");
    }
    void TearDown() override { Application::ResetToDefaults(); }
};

struct PlatformCase {
    RuntimePlatform platform;
    const char* dataPath;
    const char* contentPath;
    // The content path in URL form. On Android both are the same, since the path is already a jar
    // URL.
    const char* contentUrl;
    const char* folder;
};

class PathsPerPlatform : public PathsTest, public testing::WithParamInterface<PlatformCase> {};

TEST_P(PathsPerPlatform, FollowThePlatform) {
    const PlatformCase& c = GetParam();
    Application::SetPlatform(c.platform);
    EXPECT_EQ(Util::DataPath(), c.dataPath);
    EXPECT_EQ(Util::AppContentPath(), c.contentPath);
    EXPECT_EQ(Util::AppContentPath_(), c.contentUrl);
    EXPECT_EQ(Util::GetRelativePath(), std::string("file:///") + c.dataPath);
    EXPECT_EQ(Util::GetRelativePath_(), c.dataPath);
    AppConst::m_kUpdateURL_current = "http://r/";
    AppConst::m_TrueWebUrl_current = "http://d/";
    AppConst::SetUpdateDirectory("v1");
    if (*c.folder) {
        EXPECT_EQ(AppConst::m_kProductResRootUrl(), std::string("http://r/v1/") + c.folder);
        EXPECT_EQ(AppConst::m_kDownLoadUrl(), std::string("http://d/v1/") + c.folder);
    } else {
        EXPECT_EQ(AppConst::m_kProductResRootUrl(), "");
        EXPECT_EQ(AppConst::m_kDownLoadUrl(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, PathsPerPlatform,
                         testing::Values(PlatformCase{RuntimePlatform::Android, "/persist/quorvexslots/",
                                                      "jar:file:///app/data!/assets/",
                                                      "jar:file:///app/data!/assets/", "android/"},
                                         PlatformCase{RuntimePlatform::IPhonePlayer, "/persist/quorvexslots/",
                                                      "/app/data/Raw/", "file:////app/data/Raw/", "iphone/"},
                                         PlatformCase{RuntimePlatform::OSXEditor, "/app/quorvexslots/",
                                                      "/app/data/StreamingAssets/",
                                                      "file:///app/data/StreamingAssets/", "iphone/"},
                                         PlatformCase{RuntimePlatform::WindowsPlayer,
                                                      "/persist/quorvexslots/", "/app/data/StreamingAssets/",
                                                      "file:///app/data/StreamingAssets/", "windows/"},
                                         PlatformCase{RuntimePlatform::LinuxPlayer, "/persist/quorvexslots/",
                                                      "/app/data/StreamingAssets/",
                                                      "file:///app/data/StreamingAssets/", "linux/"}));

TEST_F(PathsTest, DataPathFollowsAppNameOnEveryCall) {
    // The name is lower-cased for the directory. A path cached before this assignment would still
    // show the old name.
    AppConst::AppName = "Other";
    EXPECT_EQ(Util::DataPath(), "/persist/other/");
}

TEST_F(PathsTest, SaveFileWritesInsideTheDataDirectoryAndRefusesEscapes) {
    auto root = std::filesystem::temp_directory_path() / ("hall-save-" + std::to_string(::getpid()));
    // The data directory lies one level below this root, so folder "../" with file "x" would end
    // up at root/x, the place checked after the loop.
    Application::SetPersistentDataPath(root.string());
    engine::log::SetStderrEnabled(false);
    // The img folder does not exist yet, so SaveFile has to create it. The second call replaces
    // the content and does not append.
    EXPECT_TRUE(Util::SaveFile("img/", "a.png", "first"));
    EXPECT_TRUE(Util::SaveFile("img/", "a.png", "second"));
    EXPECT_EQ(Util::GetFileText(Util::DataPath() + "img/a.png"), "second");
    EXPECT_TRUE(Util::SaveFile("", "top.txt", "t"));
    // Refused in turn: a folder that climbs out, a file name that climbs out, an absolute folder,
    // a folder without its closing slash, a backslash, and a file name containing a slash.
    for (auto [folder, file] : {std::pair{"../", "x"}, std::pair{"img/", "../x"}, std::pair{"/tmp/", "x"},
                                std::pair{"img", "x"}, std::pair{"a\\b/", "x"}, std::pair{"img/", "a/b"}}) {
        EXPECT_FALSE(Util::SaveFile(folder, file, "bad")) << folder << file;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "x"));
    engine::log::SetStderrEnabled(true);
    std::filesystem::remove_all(root);
}

TEST_F(PathsTest, DevelopmentChecksOutsideAnEditor) {
    EXPECT_TRUE(Util::CheckEnvironment());
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
}

} // namespace
