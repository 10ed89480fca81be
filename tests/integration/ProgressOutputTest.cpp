// The update progress of a real hallhost run written to a file: "--progress always" shows plain lines
// with the counts, never a terminal's escape sequences.

#include "HostScenes.h"
#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::Child;
using testsupport::WriteFile;

TEST(ProgressOutput, AlwaysIntoAFileWritesPlainLinesWithoutEscapes) {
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
    WriteFile(tree / "hall/linux/lua/config/resourceConfig.lua",
              "resourceConfig = {}\nfunction resourceConfig.datingListToUpdate() return 'big.assetbundle|" +
                  engine::Md5Hex(bundle) + "' end\n");
    WriteFile(tree / "hall/linux/files.txt", list);
    WriteFile(tree / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
    WriteFile(tree / "CommonQuorvex/productconfig_inserver.txt", "p|hall|1\n");
    const std::filesystem::path app = root / "app";
    WriteFile(app / "scenes/Start.json", hostscenes::kPanelScene);
    WriteFile(app / "StreamingAssets/lua/Main.lua", "function Main() end\n");
    WriteFile(app / "StreamingAssets/files.txt",
              "lua/Main.lua|" + engine::Md5Hex("function Main() end\n") + "\n");

    hall::TestHttpServer server(tree, {});
    WriteFile(tree / "CommonQuorvex/Urlconfig_inserver.txt",
              "127.0.0.1:" + std::to_string(server.Port()) + "\n");
    // No CI in the environment: only the missing terminal keeps the line plain.
    Child host({"--content", app.string(), "--data-root", (root / "data").string(), "--server",
                server.BaseUrl(), "--fps", "60", "--run-for", "120", "--progress", "always"},
               root / "host.log", false);
    ASSERT_TRUE(host.WaitFor([&] { return host.OutputHas("PROGRESS INIT OK"); })) << host.Output();
    host.Signal(SIGTERM);
    host.Wait();
    const std::string output = host.Output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    EXPECT_NE(output.find("% Updating..."), std::string::npos) << output;
    EXPECT_NE(output.find(" files"), std::string::npos) << output;
    EXPECT_NE(output.find("hallhost: update done; scripts started"), std::string::npos) << output;
}

} // namespace
