// hallhost's exit code from real runs of the binary: 0 only when the run did its work, 1 for a
// failure, 2 for a usage error, 3 for a script error while the scripts start (any, with --strict).

#include "HostScenes.h"
#include "hallserve/TestHttpServer.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::WriteFile;

// Each test writes a content folder and a data root below a scratch folder, runs the hallhost
// binary on them as a child process, and checks the exit code together with a text of the output.
// HostExitCode is table driven: its cases put Lua scripts straight into the data directory and
// skip the update, so they differ only in scripts and flags. HostFailure breaks the surroundings
// instead: the data root, the packaged list or a served configuration. The files must be written
// before the Child is made, as that starts the run.
constexpr const char* kStartScene = hostscenes::kStartOnly;

// An empty script string means the file is not written at all, which is not the same as an empty
// file: the case with missing modules depends on it. The pointers are dereferenced unchecked, so
// none may be null.
struct ExitCase {
    const char* name;
    const char* main;        // lua/Main.lua in the data directory ("" for none)
    const char* network;     // lua/Logic/Network.lua ("" for none)
    const char* gameManager; // lua/Logic/GameManager.lua ("" for none)
    std::vector<std::string> flags;
    int exitCode;
    const char* logged; // a text the output must hold
};

const char* kMain = "function Main() end\n";
// The printed text proves that the start got as far as OnInitOK; an exit code of 0 alone would not
// show that.
const char* kGameManagerOk = "GameManager = {}\nfunction GameManager.OnInitOK() print('INIT OK') end\n";

class HostExitCode : public testing::TestWithParam<ExitCase> {
protected:
    testsupport::ScratchFolder m_root{"hall-exit-"};
};

// The scripts start from the data directory (no update); the error's place decides the code.
TEST_P(HostExitCode, FromARunOfTheBinary) {
    const ExitCase& c = GetParam();
    const fs::path app = m_root / "app";
    WriteFile(app / "scenes/Start.json", kStartScene);
    const fs::path lua = m_root / "data/quorvexslots/lua";
    if (*c.main)
        WriteFile(lua / "Main.lua", c.main);
    if (*c.network)
        WriteFile(lua / "Logic/Network.lua", c.network);
    if (*c.gameManager)
        WriteFile(lua / "Logic/GameManager.lua", c.gameManager);
    // The 30 frames end a run in which nothing fails, and they give a function added with
    // Beat.AddUpdate the frames in which to raise its error.
    std::vector<std::string> args{"--content",  app.string(), "--data-root", (m_root / "data").string(),
                                  "--fps",      "0",          "--frames",    "30",
                                  "--no-update"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    Child run(args, m_root / "out.log");
    EXPECT_EQ(run.ExitCode(), c.exitCode) << run.Output();
    // Several cases expect 3, so the code alone can't tell them apart: ErrorInAwake must also show
    // 'awake broke', which rules out a failure in some other script.
    EXPECT_NE(run.Output().find(c.logged), std::string::npos) << c.logged << "\n" << run.Output();
}

// The two frame error cases run the same scripts and differ only in --strict: 0 without it, 3 with
// it. A case name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostExitCode,
    testing::Values(
        ExitCase{"CleanRun", kMain, "Network = {}\n", kGameManagerOk, {}, 0, "INIT OK"},
        ExitCase{"MissingBootstrapModulesAreOnlyLogged", kMain, "", "", {}, 0, "cannot open Logic/Network"},
        ExitCase{"MainLuaError", "function Main() error('main broke') end\n", "", "", {}, 3, "main broke"},
        ExitCase{"SyntaxErrorInNetwork", kMain, "Network = {\n", kGameManagerOk, {}, 3, "Network.lua"},
        ExitCase{"SyntaxErrorInGameManager",
                 kMain,
                 "Network = {}\n",
                 "GameManager = (\n",
                 {},
                 3,
                 "GameManager.lua"},
        ExitCase{"ErrorInAwake",
                 kMain,
                 "Network = {}\n",
                 "GameManager = {}\nfunction GameManager.Awake() error('awake broke') end\n",
                 {},
                 3,
                 "awake broke"},
        ExitCase{"ErrorInNetworkStart",
                 kMain,
                 "Network = {}\nfunction Network.Start() error('start broke') end\n",
                 kGameManagerOk,
                 {},
                 3,
                 "start broke"},
        ExitCase{"ErrorInOnInitOK",
                 kMain,
                 "Network = {}\n",
                 "GameManager = {}\nfunction GameManager.OnInitOK() error('init broke') end\n",
                 {},
                 3,
                 "init broke"},
        ExitCase{"FrameErrorIsLoggedAndTheRunGoesOn",
                 kMain,
                 "Network = {}\n",
                 "GameManager = {}\nfunction GameManager.OnInitOK()\n"
                 "  Beat.AddUpdate(function() error('frame broke') end)\nend\n",
                 {},
                 0,
                 "frame broke"},
        ExitCase{"FrameErrorEndsAStrictRun",
                 kMain,
                 "Network = {}\n",
                 "GameManager = {}\nfunction GameManager.OnInitOK()\n"
                 "  Beat.AddUpdate(function() error('frame broke') end)\nend\n",
                 {"--strict"},
                 3,
                 "frame broke"},
        ExitCase{"BadFlag", kMain, "", "", {"--bogus"}, 2, "hallhost: "}),
    [](const auto& info) { return std::string(info.param.name); });

class HostFailure : public testing::Test {
protected:
    testsupport::ScratchFolder m_root{"hall-exit-"};
};

TEST_F(HostFailure, AnUnwritableDataRootIsAFailure) {
    const fs::path app = m_root / "app";
    WriteFile(app / "scenes/Start.json", kStartScene);
    // The data root is asked for below a regular file, so creating it fails for any user, root
    // included; taking away write permission would not stop root.
    WriteFile(m_root / "a-file", "not a folder");
    Child run({"--content", app.string(), "--data-root", (m_root / "a-file/data").string(), "--frames", "5"},
              m_root / "out.log");
    EXPECT_EQ(run.ExitCode(), 1) << run.Output();
    EXPECT_NE(run.Output().find("cannot create the data root"), std::string::npos) << run.Output();
}

TEST_F(HostFailure, AMissingPackagedListIsAFailure) {
    const fs::path app = m_root / "app";
    WriteFile(app / "scenes/Start.json", kStartScene);
    // The folder exists but holds no files.txt, so it is the list that is missing and not the
    // whole packaged copy.
    fs::create_directories(app / "StreamingAssets");
    Child run({"--content", app.string(), "--data-root", (m_root / "data").string(), "--fps", "0",
               "--run-for", "60"},
              m_root / "out.log");
    EXPECT_EQ(run.ExitCode(), 1) << run.Output();
    EXPECT_NE(run.Output().find("the scripts never started"), std::string::npos) << run.Output();
}

// The product configuration is never served: the failure box shows; without a retry to press the run
// ends at once as a failure, and with one it is pressed and the second failure ends it.
TEST_F(HostFailure, AnUpdateThatFailsForGoodIsAFailure) {
    const fs::path app = m_root / "app";
    WriteFile(app / "scenes/Start.json", hostscenes::kPanelScene);
    WriteFile(app / "StreamingAssets/lua/Main.lua", kMain);
    // An empty list is still a list: the run gets past the failure of the test above and on to the
    // server.
    WriteFile(app / "StreamingAssets/files.txt", "");
    const fs::path tree = m_root / "tree";
    WriteFile(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
    // The rule has no count, so it holds for both runs of the loop below and for the retry within
    // the second one.
    hall::TestHttpServer server(tree, {"CommonQuorvex/productconfig_inserver.txt fail status=503"});
    // The port is known only once the server is up, so this file is written after it, yet before a
    // run can ask for it.
    WriteFile(tree / "CommonQuorvex/Urlconfig_inserver.txt",
              "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    for (const char* retries : {"0", "1"}) {
        Child run({"--content", app.string(), "--data-root", (m_root / "data").string(), "--server",
                   server.BaseUrl(), "--fps", "0", "--run-for", "60", "--retry-on-failure", retries},
                  m_root / "out.log");
        EXPECT_EQ(run.ExitCode(), 1) << run.Output();
        EXPECT_NE(run.Output().find("no retry is left"), std::string::npos) << run.Output();
        EXPECT_EQ(run.Output().find("scripts started"), std::string::npos) << run.Output();
    }
}

} // namespace
