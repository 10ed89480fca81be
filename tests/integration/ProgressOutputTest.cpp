// The update progress of a real hallhost run written to a file: "--progress always" shows plain lines
// with the counts, never a terminal's escape sequences.

#include "HostScenes.h"
#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::Child;
using testsupport::WriteFile;

/// The output of a run that hot-updates three files with "--progress always" and `flags`.
std::string RunUpdate(const std::vector<std::string>& flags) {
    // Declared first, the folder is destroyed last, after the child and the server that use it.
    // Callers get the output as a string and need no file from it.
    testsupport::ScratchFolder root("hall-progress-");
    const std::string gameManager =
        "GameManager = GameManager or {}\nfunction GameManager.OnInitOK() print('PROGRESS INIT OK') end\n";
    const std::string main = "function Main() end\n-- v2\n";
    const std::string bundle(200 * 1024, 'b');
    const std::filesystem::path tree = root / "tree";
    std::string list;
    for (const auto& [path, content] :
         std::vector<std::pair<std::string, std::string>>{{"lua/Logic/GameManager.lua", gameManager},
                                                          {"lua/Main.lua", main},
                                                          {"big.assetbundle", bundle}}) {
        WriteFile(tree / "hall/linux" / path, content);
        list += path + "|" + engine::Md5Hex(content) + "\n";
    }
    // This script is served but left out of files.txt, so the list holds just the three files of
    // the loop. The bundle's sum here is taken from the same bytes as the one in the list.
    WriteFile(tree / "hall/linux/lua/config/resourceConfig.lua",
              "resourceConfig = {}\nfunction resourceConfig.datingListToUpdate() return 'big.assetbundle|" +
                  engine::Md5Hex(bundle) + "' end\n");
    WriteFile(tree / "hall/linux/files.txt", list);
    WriteFile(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
    WriteFile(tree / "CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
    const std::filesystem::path app = root / "app";
    WriteFile(app / "scenes/Start.json", hostscenes::kPanelScene);
    // The packaged script lacks the "-- v2" line, so its sum differs from the served one and there
    // is something to update.
    WriteFile(app / "StreamingAssets/lua/Main.lua", "function Main() end\n");
    WriteFile(app / "StreamingAssets/files.txt",
              "lua/Main.lua|" + engine::Md5Hex("function Main() end\n") + "\n");

    hall::TestHttpServer server(tree, {});
    WriteFile(tree / "CommonQuorvex/Urlconfig_inserver.txt",
              "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    // No CI in the environment: only the missing terminal keeps the line plain.
    std::vector<std::string> args{"--content",   app.string(),
                                  "--data-root", (root / "data").string(),
                                  "--server",    server.BaseUrl(),
                                  "--fps",       "60",
                                  "--run-for",   "120",
                                  "--progress",  "always"};
    args.insert(args.end(), flags.begin(), flags.end());
    Child host(args, root / "host.log", false);
    // A fatal ASSERT can't be used in a function that returns a value. After a failure here the
    // host is still stopped and its output returned. The text is awaited for each set of flags, so
    // it has to show up inside a JSON line and with -q as well.
    EXPECT_TRUE(host.WaitFor([&] { return host.OutputHas("update done; scripts started"); })) << host.Output();
    host.Signal(SIGTERM);
    // The output is read only after the host has ended; a last line caught half written would fail
    // the JSON test.
    host.Wait();
    return host.Output();
}

TEST(ProgressOutput, AlwaysIntoAFileWritesPlainLinesWithoutEscapes) {
    const std::string output = RunUpdate({});
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    // A carriage return would mean that the line is redrawn in place, which makes sense on a
    // terminal but not in a file.
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    EXPECT_NE(output.find("% Updating..."), std::string::npos) << output;
    EXPECT_NE(output.find(" files"), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: update done; scripts started"), std::string::npos) << output;
}

TEST(ProgressOutput, JsonLogMakesEveryLineJsonAndTheProgressEvents) {
    const std::string output = RunUpdate({"--log-format", "json"});
    std::istringstream lines(output);
    bool progress = false, done = false, sourced = false;
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, a line that is not JSON gives a discarded value, which is no
        // object. The check below then fails and shows the line itself; an empty line fails in the
        // same way.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << "not JSON: " << line;
        // Both counts must be in the same progress event; one line of this kind is enough, and
        // later lines can't reset the flag.
        if (j.value("event", "") == "progress" && j.contains("files_total") && j.contains("bytes_done"))
            progress = true;
        done = done || j.value("event", "") == "update_done";
        sourced = sourced || j.value("source", "") == "hallhost";
    }
    // This also catches an empty output, for which the loop never runs and all three flags stay
    // false.
    EXPECT_TRUE(progress && done && sourced) << output;
}

TEST(ProgressOutput, QuietKeepsInformationOffStandardError) {
    const std::string output = RunUpdate({"-q"});
    // The content folder line stands for the information that -q must hold back, while the
    // progress is still expected because --progress always is set too.
    EXPECT_EQ(output.find("hallhost: content folder"), std::string::npos) << output;
    EXPECT_NE(output.find("% Updating..."), std::string::npos) << "the progress is no log line\n" << output;
}

} // namespace
