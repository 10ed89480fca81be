// Bundle mode: scripts read from the scrambled script bundles of the data directory, never from
// plain files; missing or bad bundles skipped silently.

#include "ScriptHostFixture.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/BundleWriter.h"
#include "script/LuaLoader.h"

namespace scripttest {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// AppConst::m_key is shared by the whole process, so the constructor sets a fixed key and the
// destructor restores the old one. Tests that run later then see the value they expect.
class BundleModeTest : public ScriptHostTest {
protected:
    BundleModeTest() { hall::AppConst::m_key = 0x5A; }
    ~BundleModeTest() override { hall::AppConst::m_key = m_savedKey; }

    /// Writes a scrambled script bundle "lua/<file>" holding the given scripts.
    void WriteBundle(const std::string& file,
                     const std::vector<std::pair<std::string, std::string>>& scripts) {
        engine::BundleWriter writer("lua/" + file);
        for (const auto& [asset, text] : scripts)
            writer.AddAsset(asset, engine::AssetKind::TextAsset, asset, Bytes(text));
        std::vector<std::uint8_t> bytes = writer.Finish();
        // Scrambling changes the finished bytes in place, so it has to come after Finish and
        // before the write.
        engine::ScrambleBundleBytes(bytes, hall::AppConst::m_key);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the method returns. Binary mode keeps the bytes from being altered by
        // newline translation.
        std::ofstream(fs::path(luaDir) / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    // This initializer runs before the constructor body, so it captures the key as it was before
    // 0x5A is set.
    std::uint8_t m_savedKey = hall::AppConst::m_key;
};

TEST_F(BundleModeTest, ScriptsComeFromTheBundlesOnly) {
    WriteBundle("lua.assetbundle",
                {{"Main.lua", "function Main() require 'Logic.Network'; fromBundle = true end"}});
    WriteBundle("lua_logic.assetbundle", {{"Network.lua", "Network = { where = 'bundle' }"}});
    WriteScript("Main.lua", "function Main() fromDisk = true end");
    WriteScript("Disk.lua", "return 'disk'");
    std::ofstream(fs::path(luaDir) / "lua_view.assetbundle") << "not a bundle at all";

    Create();
    // The loader exists only after Create, and the mode must be set before InitStart runs
    // Main.lua.
    manager->loader()->SetBundleMode(true);
    const auto before = Lines().size();
    ASSERT_EQ(manager->InitStart(), hall::LuaManager::StartResult::Started);

    EXPECT_TRUE(Truthy("fromBundle"));
    EXPECT_FALSE(Truthy("fromDisk"));
    EXPECT_EQ(Text("Network.where"), "bundle");
    EXPECT_NE(ErrorOf("require 'Disk'"), ""); // plain files are not searched in bundle mode
    EXPECT_TRUE(manager->loader()->HasBundle("lua"));
    EXPECT_TRUE(manager->loader()->HasBundle("lua_logic"));
    EXPECT_FALSE(manager->loader()->HasBundle("lua_view")); // bad: skipped
    EXPECT_FALSE(manager->loader()->HasBundle("lua_misc")); // missing: skipped
    EXPECT_EQ(Lines().size(), before);                      // both skipped without a message
}

TEST_F(BundleModeTest, TheKeyIsTheLowerCaseNameWithoutFolderAndExtension) {
    WriteBundle("lua_3rd_cjson.assetbundle", {{"Extra.lua", "return 'extra'"}});
    Create();
    // The mixed-case name must end up as the key lua_3rd_cjson, with "lua/" and the extension
    // dropped. ReadFile then maps 3rd/cjson/Extra to that bundle by its folders and to Extra.lua
    // inside it.
    manager->loader()->AddBundle("lua/LUA_3rd_CJSON.assetbundle");
    EXPECT_TRUE(manager->loader()->HasBundle("lua_3rd_cjson"));
    manager->loader()->SetBundleMode(true);
    auto source = manager->loader()->ReadFile("3rd/cjson/Extra");
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->text, "return 'extra'");
}

TEST_F(BundleModeTest, ABundleNameLeavingTheDataDirectoryIsRefused) {
    Create();
    // The first ".." cancels "lua" and the second climbs out of the data directory.
    manager->loader()->AddBundle("lua/../../outside.assetbundle");
    EXPECT_EQ(LinesOf(engine::LogType::Error, "refused bundle name").size(), 1u);
}

TEST_F(BundleModeTest, FileModeIgnoresTheBundles) {
    WriteBundle("lua.assetbundle", {{"Main.lua", "function Main() fromBundle = true end"}});
    WriteScript("Main.lua", "function Main() fromDisk = true end");
    Create();
    // File mode is what a new loader starts with; nothing here selects it.
    EXPECT_FALSE(manager->loader()->BundleMode());
    ASSERT_EQ(manager->InitStart(), hall::LuaManager::StartResult::Started);
    EXPECT_TRUE(Truthy("fromDisk"));
    EXPECT_FALSE(Truthy("fromBundle"));
}

} // namespace
} // namespace scripttest
