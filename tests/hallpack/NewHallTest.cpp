// `hallpack new` refuses folders that hold anything, and `hallpack build` warns of configuration texts
// that send hosts to other machines.

#include "PackFixture.h"

#include <gtest/gtest.h>

using namespace packtest;

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(PackTest, NewRefusesAFolderThatHoldsAnythingAndLeavesItAlone) {
    const fs::path dir = m_dir / "mine";
    // WriteText makes the missing parent folder, so this one line creates both the folder and the
    // file that makes it non-empty.
    WriteText(dir / "notes.txt", "mine\n");
    RunResult run = RunHallpack("new " + dir.string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("hallpack: error: " + dir.string() + ": the folder is not empty"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadText(dir / "notes.txt"), "mine\n");
    // The folder lua is part of what a successful run writes, so its absence shows that the
    // refusal came before any writing.
    EXPECT_FALSE(fs::exists(dir / "lua"));

    // A path to a regular file gets its own message but the same exit code as a folder in use.
    RunResult onFile = RunHallpack("new " + (dir / "notes.txt").string());
    EXPECT_EQ(onFile.exitCode, 1) << onFile.output;
    EXPECT_NE(onFile.output.find("is not a folder"), std::string::npos) << onFile.output;
}

TEST_F(PackTest, NewWritesIntoAnEmptyFolderAndNamesTheCommandsToRunIt) {
    const fs::path dir = m_dir / "empty";
    // The folder exists beforehand, so this shows that only its contents matter, not its
    // existence.
    fs::create_directories(dir);
    RunResult run = RunHallpack("new " + dir.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* file : {"lua/Main.lua", "lua/Logic/Network.lua", "lua/Logic/GameManager.lua",
                             "lua/config/resourceConfig.lua", "scenes/Start.json", "input/click.txt",
                             "server/Urlconfig_inserver.txt", "server/portconfig_inserver.txt",
                             "server/productconfig_inserver.txt"}) {
        // Each file has to be on disk and also listed by its full path in the output.
        EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
        EXPECT_NE(run.output.find((dir / file).string()), std::string::npos) << file << "\n" << run.output;
    }
    // The commands are matched only up to their first argument.
    for (const char* command : {"hallpack build ", "hallserve --root ", "hallhost --content "})
        EXPECT_NE(run.output.find(command), std::string::npos) << command << "\n" << run.output;
}

// One server text that replaces the fixture's file of the same name, with the warnings the build
// should give for it.
struct AddressCase {
    const char* name;
    const char* file; // below server/
    const char* text;
    int warnings;       // lines "hallpack: warning: ... is not a loopback address"
    const char* naming; // what the warning quotes, when there is one
};

// PackTest supplies the content folder and key file, WithParamInterface supplies the case; TEST_P
// needs both in one class.
class AddressWarning : public PackTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressWarning, BuildSucceedsAndWarnsOfEachAddressOfAnotherMachine) {
    const AddressCase& c = GetParam();
    // The other server texts keep the fixture's values, a loopback address or no address at all,
    // so the warnings counted below come from this text.
    WriteText(m_content / "server" / c.file, c.text);
    RunResult build = RunHallpack("build " + m_content.string() + " " + (m_dir / "out").string() +
                                  " --key-file " + m_keyFile.string());
    // A foreign address is only warned about, so the exit code is 0 in every case. ASSERT stops
    // here because the counts mean little after a failed build.
    ASSERT_EQ(build.exitCode, 0) << build.output;
    EXPECT_EQ(Count(build.output, "is not a loopback address"), static_cast<std::size_t>(c.warnings))
        << build.output;
    if (c.warnings > 0) {
        EXPECT_NE(build.output.find(std::string("hallpack: warning: ") +
                                    (m_content / "server" / c.file).string() + ": '" + c.naming + "'"),
                  std::string::npos)
            << build.output;
    }
}

// Anything in 127.x.x.x, localhost in any letter case and ::1 with or without brackets count as
// loopback, and bare ports carry no address. The whole host is compared, so
// "127.0.0.1.example.org" is another machine despite its beginning. The case names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ServerTexts, AddressWarning,
    testing::Values(AddressCase{"LoopbackV4", "Urlconfig_inserver.txt", "127.0.0.1:8080\n", 0, ""},
                    AddressCase{"AnyOf127", "Urlconfig_inserver.txt", "127.4.5.6:80/hall\r\n", 0, ""},
                    AddressCase{"Localhost", "Urlconfig_inserver.txt", "LocalHost:8080|localhost\n", 0, ""},
                    AddressCase{"LoopbackV6", "Urlconfig_inserver.txt", "[::1]:8080\n::1\n", 0, ""},
                    AddressCase{"PrivateAddress", "Urlconfig_inserver.txt",
                                "127.0.0.1:8080| 192.168.1.20:8080 \n", 1, "192.168.1.20:8080"},
                    AddressCase{"HostName", "Urlconfig_inserver.txt", "cdn.example.org/hall\n", 1,
                                "cdn.example.org/hall"},
                    AddressCase{"LooksLikeLoopback", "Urlconfig_inserver.txt", "127.0.0.1.example.org:80\n",
                                1, "127.0.0.1.example.org:80"},
                    AddressCase{"OtherV6", "Urlconfig_inserver.txt", "[2001:db8::1]:8080\n", 1,
                                "[2001:db8::1]:8080"},
                    AddressCase{"BarePorts", "portconfig_inserver.txt", "6602|6620\n", 0, ""},
                    AddressCase{"GameServerElsewhere", "portconfig_inserver.txt",
                                "127.0.0.1:6602\n10.0.0.7:6602\n", 1, "10.0.0.7:6602"}),
    [](const auto& info) { return std::string(info.param.name); });
