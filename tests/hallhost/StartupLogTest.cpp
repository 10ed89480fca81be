/*
 * Starts the host on a one-object scene for two frames and checks the log lines that state its
 * folders and servers.
 */
#include "HostApp.h"
#include "HostOptions.h"
#include "engine/Application.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The first lines of a run name what it works with: content folder, data directory, resource servers.
TEST(StartupLog, NamesTheContentFolderTheDataDirectoryAndTheServers) {
    testsupport::ScratchFolder root("hall-startup-log-");
    testsupport::WriteFile(root / "app/scenes/Start.json",
                           R"({"name": "Start", "objects": [{"name": "Empty"}]})");
    hall::HostOptions options;
    options.contentDir = root / "app";
    options.dataRoot = root / "data";
    options.servers = {"http://127.0.0.1:9/a/", "http://127.0.0.1:10/"};
    options.frames = 2;
    options.fps = 0;
    {
        // The capture has to exist before RunHost, which logs these lines, and the inner scope
        // ends it before Application is reset.
        testsupport::LogCapture log;
        EXPECT_EQ(hall::RunHost(options), hall::kExitClean);
        // The options hold the paths as given, while the log is expected to show them absolute.
        const std::string data = std::filesystem::absolute(root / "data").string();
        EXPECT_TRUE(
            log.Contains("hallhost: content folder " + std::filesystem::absolute(root / "app").string(),
                         engine::LogType::Log));
        // The data directory is the data root with the folder "quorvexslots" added, not the root
        // itself.
        EXPECT_TRUE(log.Contains("hallhost: data directory " + data + "/quorvexslots", engine::LogType::Log));
        EXPECT_TRUE(log.Contains("hallhost: resource servers http://127.0.0.1:9/a/, http://127.0.0.1:10/",
                                 engine::LogType::Log));
    }
    engine::Application::ResetToDefaults();
}

} // namespace
