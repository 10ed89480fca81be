// A headless start maps neither SDL nor the drawing libraries: they are opened on first use (a
// window, a device output, a drawn frame), and none of them may come back as a link-time dependency
// of hallhost. The loader's own trace of a real run of the binary tells which libraries it opened.

#include "HostScenes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::WriteFile;

struct LibraryCase {
    const char* name;
    bool screenshot;                  // --screenshot: one frame drawn
    std::vector<const char*> loaded;  // libraries the run must open
    std::vector<const char*> avoided; // libraries it must not
};

class StartupLibraries : public testing::TestWithParam<LibraryCase> {
protected:
    testsupport::ScratchFolder m_root{"hall-libs-"};
};

TEST_P(StartupLibraries, OnlyWhatTheRunUses) {
    const LibraryCase& c = GetParam();
    const fs::path app = m_root / "app";
    // Labels in the first scene: drawing them is what would need the text stack.
    WriteFile(app / "scenes/Start.json", hostscenes::kPanelScene);
    const fs::path lua = m_root / "data/quorvexslots/lua";
    WriteFile(lua / "Main.lua", "function Main() end\n");
    WriteFile(lua / "Logic/Network.lua", "Network = {}\n");
    WriteFile(lua / "Logic/GameManager.lua",
              "GameManager = {}\nfunction GameManager.OnInitOK() print('INIT OK') end\n");
    std::vector<std::string> args{"LD_DEBUG=files",
                                  HALLHOST_PATH,
                                  "--content",
                                  app.string(),
                                  "--data-root",
                                  (m_root / "data").string(),
                                  "--fps",
                                  "0",
                                  "--frames",
                                  "10",
                                  "--no-update",
                                  "--audio",
                                  "none"};
    if (c.screenshot) {
        args.push_back("--screenshot");
        args.push_back((m_root / "shot.png").string());
    }
    Child run(args, m_root / "out.log", true, "/usr/bin/env");
    ASSERT_EQ(run.ExitCode(), 0) << run.Output();
    const std::string out = run.Output();
    ASSERT_NE(out.find("INIT OK"), std::string::npos) << out;
    // The trace names every object the loader opens, linked or loaded later: "file=libz.so.1 [0];".
    auto opened = [&out](const char* library) {
        return out.find(std::string("file=") + library) != std::string::npos;
    };
    ASSERT_TRUE(opened("libcurl.so.4")) << "no loader trace in the output:\n" << out;
    for (const char* library : c.loaded)
        EXPECT_TRUE(opened(library)) << library << " was not opened";
    for (const char* library : c.avoided)
        EXPECT_FALSE(opened(library)) << library << " was opened";
    EXPECT_EQ(fs::exists(m_root / "shot.png"), c.screenshot);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupLibraries,
                         testing::Values(LibraryCase{"Headless",
                                                     false,
                                                     {},
                                                     {"libSDL2-2.0.so.0", "libX11.so", "libcairo.so",
                                                      "libpango-1.0.so", "libpangocairo", "libgobject-2.0.so",
                                                      "libglib-2.0.so", "libfontconfig.so",
                                                      "libharfbuzz.so"}},
                                         LibraryCase{"AScreenshotOpensTheDrawingLibrariesOnly",
                                                     true,
                                                     {"libcairo.so.2", "libpango-1.0.so.0",
                                                      "libpangocairo-1.0.so.0", "libgobject-2.0.so.0"},
                                                     {"libSDL2-2.0.so.0"}}),
                         [](const testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

} // namespace
