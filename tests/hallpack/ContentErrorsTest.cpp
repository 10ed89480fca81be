/*
 * Breaks the fixture's content folder in one way at a time and checks that the build fails with a
 * message that names the cause. It then builds with a bundle key and follows the stored bytes back
 * to a loadable bundle, and checks which key texts are accepted. The last test needs no folder: it
 * passes product configuration texts straight to the function that picks the update directory.
 */
#include "PackFixture.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleScramble.h"
#include "hallpack/Build.h"
#include "hallpack/BundleKey.h"
#include "hallpack/PackError.h"

#include <functional>
#include <gtest/gtest.h>

using namespace packtest;

namespace {

// One way to spoil the content: breakIt edits a freshly made folder, and each part in mustName has
// to appear in the error message.
struct ErrorCase {
    std::string label;
    std::function<void(const fs::path& content)> breakIt;
    std::vector<std::string> mustName;
};

} // namespace

TEST_F(PackTest, BadContentFailsNamingTheFileAndLeavesNoTree) {
    // Several cases rely on files the fixture writes. sub/Button.txt clashes with its button.png
    // because asset names are compared without folder, extension or case.
    const std::vector<ErrorCase> cases = {
        {"reference to a missing asset",
         [](const fs::path& c) {
             // The place is expected as a path into the JSON: member a, element 0, member b gives
             // "/a/0/b".
             WriteText(c / "bundles/games/Table.prefab.json", R"({"a": [{"b": "common:nothing"}]})");
         },
         {"Table.prefab.json", "/a/0/b", "common:nothing", "no asset 'nothing'"}},
        {"template that does not parse",
         [](const fs::path& c) { WriteText(c / "bundles/games/Table.prefab.json", "{"); },
         {"Table.prefab.json", "not a JSON object"}},
        {"corrupt image",
         [](const fs::path& c) { WriteText(c / "bundles/common/button.png", "\x89PNG\r\n\x1a\nxx"); },
         {"button.png", "'common.assetbundle'", "corrupt image"}},
        {"dependency cycle",
         [](const fs::path& c) {
             // The fixture's own file has only games depend on hall; adding the opposite direction
             // closes the circle.
             WriteText(c / "bundles.toml",
                       "[hall]\ndependencies = [\"games\"]\n[games]\ndependencies = [\"hall\"]\n");
         },
         {"cycle", "games.assetbundle", "hall.assetbundle"}},
        {"bundles.toml naming no bundle",
         [](const fs::path& c) { WriteText(c / "bundles.toml", "[lobby]\n"); },
         {"bundles.toml", "[lobby]"}},
        {"bundles.toml unknown field",
         [](const fs::path& c) { WriteText(c / "bundles.toml", "[hall]\ndeps = []\n"); },
         {"bundles.toml:2", "'deps'"}},
        {"two assets of one name",
         [](const fs::path& c) { WriteText(c / "bundles/common/sub/Button.txt", "x"); },
         {"asset name 'Button'"}},
        {"missing server text",
         [](const fs::path& c) { fs::remove(c / "server/portconfig_inserver.txt"); },
         {"portconfig_inserver.txt", "missing"}},
        {"sprite over no texture",
         [](const fs::path& c) {
             // The name "strings" does exist in the bundle, as strings.txt, so the failure is
             // about the kind of asset and not about a missing one.
             WriteText(c / "bundles.toml", "[common.sprites.S]\ntexture = \"strings\"\n");
         },
         {"sprite 'S'", "'strings' is no texture"}},
    };
    for (const ErrorCase& c : cases) {
        // SetUp picks a new folder each time, so m_content and m_dir change here and the paths
        // below must be built afterwards. Without TearDown the previous folder would stay on disk.
        TearDown(); // a fresh content folder per case
        SetUp();
        c.breakIt(m_content);
        hall::BuildOptions options;
        options.source = m_content;
        options.out = m_dir / "out";
        // Stays empty when the build succeeds, which the first check below reports as "built".
        std::string message;
        try {
            hall::BuildTree(options);
        } catch (const hall::PackError& e) {
            message = e.what();
        }
        EXPECT_FALSE(message.empty()) << c.label << ": built";
        for (const std::string& part : c.mustName)
            EXPECT_NE(message.find(part), std::string::npos) << c.label << ": " << message;
        EXPECT_FALSE(fs::exists(m_dir / "out/hall/linux/files.txt")) << c.label;
    }
}

TEST_F(PackTest, TheKeyScramblesEveryByteButTheLast) {
    hall::BuildOptions options;
    options.source = m_content;
    options.out = m_dir / "out";
    options.bundleKey = hall::ReadKeyFile(m_keyFile);
    // The key SetUp writes to the file and the constant kKey must agree, or the byte checks below
    // mean nothing.
    ASSERT_EQ(options.bundleKey, kKey);
    hall::BuildTree(options);
    Bytes file = ReadBytes(m_dir / "out/hall/linux/hall.assetbundle");
    ASSERT_GT(file.size(), 4u);
    // With the key 0x3C, 'P' (0x50) is stored as 0x50 ^ 0x3C = 0x6C, and the same XOR turns it
    // back.
    EXPECT_NE(file[0], 'P') << "stored scrambled";
    EXPECT_EQ(file[0] ^ kKey, 'P') << "a zip starts with PK";
    Bytes plain = engine::UnscrambledCopy(file, kKey);
    EXPECT_EQ(plain.back(), file.back()) << "the last byte is stored as is";
    EXPECT_NO_THROW(engine::AssetBundle::LoadFromMemory(plain, "hall.assetbundle"));
}

TEST_F(PackTest, KeyFileTakesOneNumber) {
    // -1 marks a text that must be refused. Accepted is one decimal or 0x number from 0 to 255, in
    // either letter case, with blanks around it; 256, a bare "0x" and a second number are not.
    const std::vector<std::pair<std::string, int>> cases = {
        {"0xA7\n", 0xA7}, {"  12 ", 12}, {"0XfF", 255}, {"0", 0},    {"256", -1},  {"-1", -1},
        {"abc", -1},      {"", -1},      {"0x", -1},    {"7 8", -1}, {"0x1G", -1},
    };
    for (const auto& [text, expected] : cases) {
        WriteText(m_keyFile, text);
        if (expected >= 0) {
            EXPECT_EQ(hall::ReadKeyFile(m_keyFile), expected) << text;
        } else {
            EXPECT_THROW(hall::ReadKeyFile(m_keyFile), hall::PackError) << text;
        }
    }
    // The text is refused like "0x1G" above, and the message must not repeat it, since a mistyped
    // key file may still hold most of a key.
    WriteText(m_keyFile, "KEYTEXT-0xQQ");
    try {
        hall::ReadKeyFile(m_keyFile);
    } catch (const hall::PackError& e) {
        EXPECT_EQ(std::string(e.what()).find("KEYTEXT"), std::string::npos)
            << "the message echoes the key file";
    }
}

TEST(ProductConfig, UpdateDirectoryIsTheEntryTheHostApplies) {
    // A fourth field ties a line to one host version. For 1.0.0 the first line tied to it wins, so
    // "newer" beats "later" despite the lower number, and a line tied to 2.0.0 is passed over in
    // favour of "base". Lines may end in CR LF.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"hall|halldir|1\n", "1.0.0", "halldir"},
        {"a|first|1\r\nb|second|2\r\n", "1.0.0", "second"},
        {"a|base|1\nv|newer|2|1.0.0\nv|later|3|1.0.0\n", "1.0.0", "newer"},
        {"a|base|1\nv|other|2|2.0.0\n", "1.0.0", "base"},
        {"too|short\n", "1.0.0", ""},
        {"", "1.0.0", ""},
    };
    for (const auto& [text, version, expected] : cases) {
        // value_or makes no result and an empty directory look alike, so "" in the table accepts
        // either.
        auto dir = hall::UpdateDirFromProductConfig(text, version);
        EXPECT_EQ(dir.value_or(""), expected) << text;
    }
}
