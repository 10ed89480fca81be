// The script-visible members of AppConst, Util, LuaHelper and LuaManager.

#include "ScriptHostFixture.h"

namespace scripttest {
namespace {

// The AppConst settings are shared by the whole process and these tests write to them, so SetUp
// keeps copies and TearDown puts them back.
class ScriptApiTest : public ScriptHostTest {
protected:
    void SetUp() override {
        Install("basic");
        Create();
        m_savedVersion = hall::AppConst::FramworkVersion;
        m_savedList = hall::AppConst::m_kUpdateURL_list;
    }
    void TearDown() override {
        hall::AppConst::FramworkVersion = m_savedVersion;
        hall::AppConst::m_kUpdateURL_list = m_savedList;
        // No copy of AppName is kept; it is set back to a literal instead.
        hall::AppConst::AppName = "ScriptTest";
    }

private:
    std::string m_savedVersion;
    std::vector<std::string> m_savedList;
};

TEST_F(ScriptApiTest, AppConstConstantsSettingsAndReadOnlyAddresses) {
    EXPECT_TRUE(Truthy("LuaFramework.AppConst.LuaBundleMode == false"));
    EXPECT_EQ(Number("LuaFramework.AppConst.GameFrameRate"), 60);
    EXPECT_EQ(Text("LuaFramework.AppConst.ExtName"), ".assetbundle");

    const char* readOnly[] = {"NormalWebUrl", "AppPrefix", "m_kDownLoadUrl", "ExtName", "LuaBundleMode"};
    for (const char* name : readOnly) {
        SCOPED_TRACE(name);
        const std::string error = ErrorOf(std::string("LuaFramework.AppConst.") + name + " = 'x'");
        // Besides failing, the assignment must name the member in its error, so a script writer
        // can see which one is read-only.
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }

    Run("LuaFramework.AppConst.AppName = 'Renamed'");
    EXPECT_EQ(hall::AppConst::AppName, "Renamed");
    // AppPrefix follows AppName at the time it is read: after the rename it is "Renamed_".
    EXPECT_EQ(Text("LuaFramework.AppConst.AppPrefix"), "Renamed_");
    // Scripts see this setting as Version, while the host variable is called FramworkVersion.
    Run("LuaFramework.AppConst.Version = '2.0.1'");
    EXPECT_EQ(hall::AppConst::FramworkVersion, "2.0.1");
    // A Lua table is converted into the host's list, and the length operator works on what scripts
    // read back.
    Run("LuaFramework.AppConst.m_kUpdateURL_list = {'http://127.0.0.1:1/', 'http://127.0.0.1:2/'}");
    ASSERT_EQ(hall::AppConst::m_kUpdateURL_list.size(), 2u);
    EXPECT_EQ(Number("#LuaFramework.AppConst.m_kUpdateURL_list"), 2);
}

TEST_F(ScriptApiTest, UtilPathsAndDigests) {
    EXPECT_EQ(Text("LuaFramework.Util.DataPath"), hall::Util::DataPath());
    EXPECT_NE(ErrorOf("LuaFramework.Util.DataPath = '/tmp/'"), "");
    EXPECT_EQ(Text("LuaFramework.Util.md5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ScriptApiTest, LuaHelperForwardersAndLookups) {
    // The length in the log counts characters, not bytes: the text has 9 characters, but é takes
    // two bytes in UTF-8, which makes 10 bytes.
    Run("got = nil; LuaFramework.LuaHelper.OnJsonCallFunc('{\"k\":\"é\"}', function(d) got = d end)");
    EXPECT_EQ(Text("got"), "{\"k\":\"é\"}");
    EXPECT_EQ(LinesOf(engine::LogType::Warning, "OnJsonCallback data:>>{\"k\":\"é\"} lenght:>>9").size(), 1u);

    // The doubled backslash lets Lua see \0, so the string is three bytes with a zero in the
    // middle. A length of 3 on both sides shows that it is not cut off at the zero.
    Run("LuaFramework.LuaHelper.OnCallLuaFunc('a\\0b', function(d) bytes = #d end)");
    EXPECT_EQ(Number("bytes"), 3);
    EXPECT_EQ(LinesOf(engine::LogType::Warning, "OnCallLuaFunc length:>>3").size(), 1u);
    Run("LuaFramework.LuaHelper.OnCallLuaFunc('abcd', nil)"); // no function: only the warning
    EXPECT_EQ(LinesOf(engine::LogType::Warning, "OnCallLuaFunc length:>>4").size(), 1u);

    // No managers are registered under these names here, so each getter returns nil instead of
    // raising an error.
    for (const char* getter : {"GetPanelManager", "GetResManager", "GetNetManager", "GetSoundManager"}) {
        SCOPED_TRACE(getter);
        EXPECT_TRUE(Truthy(std::string("LuaFramework.LuaHelper.") + getter + "() == nil"));
    }

    EXPECT_TRUE(Truthy("LuaFramework.LuaHelper.GetType('LuaFramework.Util') == LuaFramework.Util"));
    // LuaFramework is a namespace table and not a registered class, so it gives nil just like an
    // unknown name.
    EXPECT_TRUE(Truthy("LuaFramework.LuaHelper.GetType('LuaFramework') == nil"));
    EXPECT_TRUE(Truthy("LuaFramework.LuaHelper.GetType('No.Such.Type') == nil"));
}

TEST_F(ScriptApiTest, RegisteredManagersReachScriptsAsTheirOwnClass) {
    // A manager registered under a looked-up name reaches the script as the class it really is.
    hall::AppFacade::Instance().AddManager(hall::ManagerName::Panel, manager);
    EXPECT_TRUE(Truthy("LuaFramework.LuaHelper.GetPanelManager() ~= nil"));
    // The object from the getter and the one passed as an argument must compare equal in Lua, so
    // scripts can test whether two values are the same host object.
    Run("function Same(m) return LuaFramework.LuaHelper.GetPanelManager() == m end");
    auto same = manager->CallFunction("Same", std::vector<binding::Value>{binding::Value::Object(manager)});
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->at(0).Truthy());
    // AppFacade is a single shared instance, so a registration left behind would still be there
    // for later tests that expect nil from GetPanelManager.
    hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Panel);
}

TEST_F(ScriptApiTest, LuaManagerFromScripts) {
    Run("function Twice(x) return x * 2 end");
    // The manager is handed over as an argument and kept in the global lm, so the following
    // snippets can call its methods.
    Run("function Manager(m) lm = m end");
    manager->CallFunction("Manager", std::vector<binding::Value>{binding::Value::Object(manager)});
    EXPECT_EQ(Number("lm:CallFunction('Twice', 21)[0]"), 42);
    EXPECT_TRUE(Truthy("lm:CallFunction('Nope') == nil"));
    Run("lm:DoFile('Logic/Network')");
    EXPECT_TRUE(Truthy("type(Network.Start) == 'function'"));
    EXPECT_NO_THROW(Run("lm:LuaGC()"));
    // Called from a script, CallFunction lets the error reach the caller, whereas Util.CallMethod
    // logs it and returns nil. The function called here is Lua's own error.
    EXPECT_NE(ErrorOf("lm:CallFunction('error', 'raised here')").find("raised here"), std::string::npos);
}

} // namespace
} // namespace scripttest
