/*
 * Runs the hallpack program as a separate process on the fixture's content folder and judges it by
 * its exit code, its console text and the files it leaves. The main path is a build, after which
 * the tree is read back through the engine's own loaders or handed to verify and unpack. Tests
 * share no output, because the fixture gives each one a fresh m_dir. Exit code 0 stands for
 * success, 1 for a job that failed and 2 for a refused command line.
 */
#include "PackFixture.h"
#include "engine/Md5.h"
#include "engine/Prefab.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace packtest;
using Names = std::vector<std::string>;

namespace {

// Cuts the text at newlines and drops them. For "a|1\nb|2\n" start goes 0, 4, 8 and the loop ends
// at size 8, so the final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

TEST_F(PackTest, BuildWritesTheTreeThatVerifyAcceptsAndTheHostCanLoad) {
    const fs::path out = m_dir / "out";
    const fs::path app = m_dir / "app";
    const fs::path report = m_dir / "report.json";
    RunResult build =
        RunHallpack("build " + m_content.string() + " " + out.string() + " --app " + app.string() +
                    " --key-file " + m_keyFile.string() + " --report " + report.string());
    // Fatal, because the checks below read files that exist only after a good build.
    ASSERT_EQ(build.exitCode, 0) << build.output;
    // The command names no platform, so this path also pins linux as the default here.
    const fs::path tree = out / "hall" / "linux";

    // files.txt: sorted "path|md5" lines for every file but itself, digests matching the files.
    const std::vector<std::string> lines = Lines(ReadText(tree / "files.txt"));
    Names paths;
    for (const std::string& line : lines) {
        const std::size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        // Kept after the loop for the list check, the comparison with the app folder and the file
        // count in the report.
        paths.push_back(line.substr(0, bar));
        EXPECT_EQ(line.substr(bar + 1), engine::Md5FileHex(tree / paths.back())) << line;
    }
    // The order is by byte value, not by alphabet: 'S' (0x53) sorts before 'c' (0x63), and under
    // lua/ "Logic" and "Main" come before "config". The extra parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(paths, (Names{"StreamingAssets", "common.assetbundle", "games.assetbundle", "hall.assetbundle",
                            "lua/Logic/Network.lua", "lua/Main.lua", "lua/config/resourceConfig.lua"}));
    EXPECT_EQ(ReadText(tree / "lua/Main.lua"), ReadText(m_content / "lua/Main.lua"));

    RunResult verify = RunHallpack("verify " + tree.string());
    EXPECT_EQ(verify.exitCode, 0) << verify.output;

    // The manifest bundle, as the bundle manager loads it: file "StreamingAssets", asset
    // "AssetBundleManifest".
    auto manifestBundle =
        engine::AssetBundle::LoadFromFile(tree / "StreamingAssets", kKey, "StreamingAssets");
    // The build took its key from m_keyFile while the load passes kKey, so this works only as long
    // as the fixture writes the same key to that file.
    auto manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>(
        "AssetBundleManifest", engine::AssetKind::AssetBundleManifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (Names{"common.assetbundle", "games.assetbundle", "hall.assetbundle"}));
    EXPECT_EQ(manifest->GetAllDependencies("hall.assetbundle"), Names{"common.assetbundle"})
        << "found from the template's \"common:button\"";
    EXPECT_EQ(manifest->GetAllDependencies("games.assetbundle"),
              (Names{"common.assetbundle", "hall.assetbundle"}))
        << "declared in bundles.toml, plus what hall needs";
    // The hash is the MD5 of the bundle file as it lies on disk, the same digest that files.txt
    // lists for it.
    EXPECT_EQ(manifest->GetAssetBundleHash("hall.assetbundle").ToString(),
              engine::Md5FileHex(tree / "hall.assetbundle"));

    auto common = engine::AssetBundle::LoadFromFile(tree / "common.assetbundle", kKey, "common.assetbundle");
    // Asset names drop folder and extension: sounds/click.wav becomes "click". Byte order again
    // puts "ButtonLeft" before "button".
    EXPECT_EQ(common->GetAllAssetNames(), (Names{"ButtonLeft", "button", "click", "strings"}));
    EXPECT_EQ(common->LoadAsset<engine::Sprite>("ButtonLeft", engine::AssetKind::Sprite)->Rect().width, 3.0f);
    EXPECT_EQ(common->LoadAsset<engine::AudioClip>("click", engine::AssetKind::AudioClip)->Samples(), 6u);
    EXPECT_EQ(common->LoadAsset<engine::TextAsset>("strings", engine::AssetKind::TextAsset)->Text(),
              "ok|cancel\n");
    auto hallBundle = engine::AssetBundle::LoadFromFile(tree / "hall.assetbundle", kKey, "hall.assetbundle");
    auto panel = hallBundle->LoadAsset<engine::Prefab>("LoginPanel", engine::AssetKind::Prefab);
    ASSERT_TRUE(panel);
    // The packed template keeps its reference as text. The build reads it to find the dependency
    // but does not replace it.
    EXPECT_EQ(panel->Document()["components"][0]["fields"]["sprite"], "common:button");

    // Server texts and the app folder with its packed copy of the tree.
    EXPECT_EQ(ReadText(out / "CommonQuorvex/portconfig_inserver.txt"), "6602|6620\n");
    EXPECT_EQ(ReadText(app / "scenes/Start.json"), ReadText(m_content / "scenes/Start.json"));
    // Compared on its own because files.txt does not list itself, so the loop over paths below
    // would pass it by.
    EXPECT_EQ(ReadBytes(app / "StreamingAssets/files.txt"), ReadBytes(tree / "files.txt"));
    for (const std::string& path : paths)
        EXPECT_EQ(ReadBytes(app / "StreamingAssets" / path), ReadBytes(tree / path)) << path;

    nlohmann::json json = nlohmann::json::parse(ReadText(report));
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["updateDir"], "hall");
    // Seven entries, one for each listed path; files.txt is not counted.
    EXPECT_EQ(json["files"].size(), paths.size());
    EXPECT_EQ(ReadText(report).find("0x3C"), std::string::npos) << "the key never reaches the report";
}

// Takes one bundle through build and unpack with the same key file, then tries the unpack again
// without it.
TEST_F(PackTest, UnpackExtractsWhatWasPacked) {
    const fs::path out = m_dir / "out";
    ASSERT_EQ(
        RunHallpack("build " + m_content.string() + " " + out.string() + " --key-file " + m_keyFile.string())
            .exitCode,
        0);
    const fs::path unpacked = m_dir / "unpacked";
    RunResult unpack = RunHallpack("unpack " + (out / "hall/linux/common.assetbundle").string() + " " +
                                   unpacked.string() + " --key-file " + m_keyFile.string());
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    EXPECT_EQ(ReadBytes(unpacked / "button.png"), ReadBytes(m_content / "bundles/common/button.png"));
    // The sounds/ folder comes back although the asset is just called "click", so a bundle must
    // keep the source path as well as the asset name.
    EXPECT_EQ(ReadBytes(unpacked / "sounds/click.wav"),
              ReadBytes(m_content / "bundles/common/sounds/click.wav"));
    EXPECT_NE(ReadText(unpacked / "bundle.json").find("\"ButtonLeft\""), std::string::npos);

    // Leaving out --key-file selects the default key. Bytes decoded with it do not form a zip
    // archive, which is how the mismatch shows. The separate target folder keeps this run away
    // from the files checked above.
    RunResult wrongKey = RunHallpack("unpack " + (out / "hall/linux/common.assetbundle").string() + " " +
                                     (m_dir / "other").string());
    EXPECT_EQ(wrongKey.exitCode, 1) << "the default key is not the key the bundle was packed with";
    EXPECT_NE(wrongKey.output.find("not a zip archive"), std::string::npos) << wrongKey.output;
}

// Two builds of unchanged content must agree byte for byte. A timestamp or an unstable file order
// in the output would break this, and with it the digests in files.txt.
TEST_F(PackTest, SameInputGivesTheSameBytes) {
    const fs::path first = m_dir / "first";
    const fs::path second = m_dir / "second";
    ASSERT_EQ(RunHallpack("build " + m_content.string() + " " + first.string()).exitCode, 0);
    ASSERT_EQ(RunHallpack("build " + m_content.string() + " " + second.string()).exitCode, 0);
    std::size_t compared = 0;
    for (const auto& item : fs::recursive_directory_iterator(first)) {
        if (!item.is_regular_file())
            continue;
        // The path below the first output, such as hall/linux/files.txt, finds the partner file in
        // the second.
        const fs::path rel = item.path().lexically_relative(first);
        EXPECT_EQ(ReadBytes(item.path()), ReadBytes(second / rel)) << rel;
        // Counted so that an empty output folder cannot pass by comparing nothing.
        ++compared;
    }
    EXPECT_GE(compared, 8u); // the tree's seven files, files.txt and the server texts
}

// Damages a good tree in four ways and expects one verify run to report them all, so verify must
// carry on after the first problem.
TEST_F(PackTest, VerifyReportsModifiedMissingAndMalformedEntries) {
    const fs::path out = m_dir / "out";
    ASSERT_EQ(RunHallpack("build " + m_content.string() + " " + out.string()).exitCode, 0);
    const fs::path tree = out / "hall/linux";
    // The entry in files.txt keeps the digest of the old text, so only the file has changed.
    WriteText(tree / "lua/Main.lua", "function Main() end\n");
    fs::remove(tree / "games.assetbundle");
    std::string list = ReadText(tree / "files.txt");
    // The first added line is well formed but its path climbs out of the tree; the second has no
    // '|' at all. The real entries stay in front of them.
    WriteText(tree / "files.txt", list + "../escape.lua|0123456789abcdef0123456789abcdef\nbroken line\n");

    const fs::path report = m_dir / "verify.json";
    RunResult verify = RunHallpack("verify " + tree.string() + " --report " + report.string());
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.output.find("lua/Main.lua: digest differs"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("games.assetbundle: missing"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("../escape.lua: path refused"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("broken line"), std::string::npos) << verify.output;
    // The report is written even though verify fails.
    nlohmann::json json = nlohmann::json::parse(ReadText(report));
    EXPECT_EQ(json["ok"], false);
    // One each for the changed script, the removed bundle, the climbing path and the broken line.
    EXPECT_EQ(json["problems"].size(), 4u);

    RunResult noTree = RunHallpack("verify " + out.string());
    EXPECT_EQ(noTree.exitCode, 1) << "OUT itself holds no files.txt";
}

// A rebuild replaces the old tree as a whole instead of merging into it, but refuses a folder with
// content that no build wrote.
TEST_F(PackTest, RebuildReplacesTheTreeButNeverAForeignFolder) {
    const fs::path out = m_dir / "out";
    ASSERT_EQ(RunHallpack("build " + m_content.string() + " " + out.string()).exitCode, 0);
    WriteText(out / "hall/linux/stale.txt", "left over");
    // Removing a source file checks the other half: output of the earlier build must go once its
    // source is gone.
    fs::remove(m_content / "lua/Logic/Network.lua");
    ASSERT_EQ(RunHallpack("build " + m_content.string() + " " + out.string()).exitCode, 0);
    EXPECT_FALSE(fs::exists(out / "hall/linux/stale.txt"));
    EXPECT_FALSE(fs::exists(out / "hall/linux/lua/Logic/Network.lua"));

    const fs::path foreign = m_dir / "foreign";
    // Sits exactly where the build would put its tree, with no files.txt beside it.
    WriteText(foreign / "hall/linux/precious.txt", "keep me");
    RunResult refused = RunHallpack("build " + m_content.string() + " " + foreign.string());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(ReadText(foreign / "hall/linux/precious.txt"), "keep me");
}

TEST_F(PackTest, ExitCodesForUsageAndFailure) {
    EXPECT_EQ(RunHallpack("").exitCode, 2);
    EXPECT_EQ(RunHallpack("build").exitCode, 2);
    EXPECT_EQ(RunHallpack("build " + m_content.string() + " " + (m_dir / "o").string() + " --platform mars")
                  .exitCode,
              2);
    // Both options name the same existing file, so a missing path cannot be the cause of the code
    // 2.
    EXPECT_EQ(RunHallpack("build " + m_content.string() + " " + (m_dir / "o").string() + " --key-file " +
                          m_keyFile.string() + " --config " + m_keyFile.string())
                  .exitCode,
              2);
    EXPECT_EQ(RunHallpack("--help").exitCode, 0);
    // The command line is now valid and the content is at fault, hence code 1 instead of 2. The
    // message must name the file so that the user can find it.
    WriteText(m_content / "bundles/common/model.fbx", "?");
    RunResult bad = RunHallpack("build " + m_content.string() + " " + (m_dir / "o").string());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("model.fbx"), std::string::npos) << bad.output;
}
