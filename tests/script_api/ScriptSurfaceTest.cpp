// The surface check: every class and member the hall scripts use is registered in its module with
// its kind, and the conventions every class shares hold.

#include "HostApiFixture.h"
#include "scriptnet/NetworkManager.h"

#include <gmock/gmock.h>

namespace scriptapitest {
namespace {

using ::testing::HasSubstr;

class ScriptSurfaceTest : public HostApiFixture {};

// surface.lua is run at once for the table it returns, whereas the loaded chunk of
// check_surface.lua is itself the checker and receives that table as its argument. loadfile
// reports an unreadable file by returning nil and a message, which assert turns into a script
// error.
TEST_F(ScriptSurfaceTest, EveryClassAndMemberIsRegisteredWithItsKind) {
    auto results = Run("local surface = assert(loadfile('" HALL_TEST_DIR "/surface.lua'))()\n"
                       "local check = assert(loadfile('" HALL_TEST_DIR "/check_surface.lua'))\n"
                       "local problems, counts = check(surface)\n"
                       "return table.concat(problems, '\\n'), counts.classes, counts.functions,\n"
                       "  counts.properties, counts.readonly, counts.constants, counts.adapters,\n"
                       "  counts.inherited");
    // Fatal, because the lines below index all eight results. The counts are exact, so an entry
    // added to or removed from the table needs its number changed here too.
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0].AsString(), "") << "missing or of the wrong kind";
    // The size of the API table, so that a shortened table cannot pass unnoticed.
    EXPECT_EQ(results[1].AsNumber(), 30);  // classes
    EXPECT_EQ(results[2].AsNumber(), 299); // functions
    EXPECT_EQ(results[3].AsNumber(), 105); // read/write properties
    EXPECT_EQ(results[4].AsNumber(), 25);  // read-only properties
    EXPECT_EQ(results[5].AsNumber(), 13);  // constants
    EXPECT_EQ(results[6].AsNumber(), 12);  // adapters
    EXPECT_EQ(results[7].AsNumber(), 44);  // base members checked through derived classes
}

// Guards the checker itself: without this test, a checker that reported nothing would let the test
// above pass on its empty string, as long as it still counted.
TEST_F(ScriptSurfaceTest, TheCheckReportsWhatIsMissingOrOfTheWrongKind) {
    // A table that disagrees with the registration in every way the check knows.
    auto results =
        Run("local check = assert(loadfile('" HALL_TEST_DIR "/check_surface.lua'))\n"
            "local problems = check({\n"
            "  moduleOrder = { 'LuaFramework', 'GameFramework', 'Nowhere' },\n"
            "  classes = {\n"
            "    { module = 'LuaFramework', name = 'NoSuchClass', functions = { 'New' } },\n"
            "    { module = '', name = 'Package', instance = 'Package.New(7)', functions = { 'New', "
            "'Missing', 'socketID' },\n"
            "      readonly = { 'wSize' }, properties = { 'New' } },\n"
            "    { module = 'GameFramework', name = 'Util' },\n"
            "    { module = 'LuaFramework', name = 'AppConst', properties = { 'NormalWebUrl' }, constants = "
            "{ 'AppName' } },\n"
            "    { module = '', name = 'View', base = 'Base', functions = { 'OnMessage', 'NotInView' } },\n"
            "    { module = '', name = 'Manager', base = 'View' },\n"
            "  },\n"
            "  adapters = { 'System.NoSuchAdapter' },\n"
            "})\n"
            "return table.concat(problems, '\\n')");
    const std::string report = results.at(0).AsString();
    // Each message is looked for as a substring, so neither the order of the report nor extra
    // lines matter. Some entries yield more than one kind of message: the table claims View as the
    // base of Manager, so both the wrong base and the unreachable OnMessage of View are reported.
    // The order message arises because the table puts LuaFramework ahead of GameFramework.
    for (const char* expected : {
             "LuaFramework.NoSuchClass: class missing",
             "Package.Missing: function missing",
             "Package.socketID: a property, expected a function",
             "Package.wSize: a property, expected a read-only property",
             "Package.New: a constructor, expected a read/write property",
             "GameFramework.Util: class missing",
             "LuaFramework.AppConst.NormalWebUrl: a readonly, expected a read/write property",
             "LuaFramework.AppConst.AppName: constant missing (property)",
             "View.NotInView: function missing",
             "Manager: base is Base, expected View",
             "Manager.OnMessage: the member of View is not reachable through Manager",
             "module 'GameFramework' is registered before the module listed ahead of it",
             "module 'Nowhere': no class registered",
             "System.NoSuchAdapter: adapter missing",
         })
        EXPECT_THAT(report, HasSubstr(expected)) << report;
}

TEST_F(ScriptSurfaceTest, ReadOnlyWritesAreRefusedNamingTheMember) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"LuaFramework.AppConst.NormalWebUrl = 'http://127.0.0.1/'", "AppConst.NormalWebUrl is read-only"},
        {"LuaFramework.AppConst.LuaBundleMode = true", "AppConst.LuaBundleMode is read-only"},
        {"LuaFramework.Util.DataPath = '/tmp/'", "Util.DataPath is read-only"},
        {"SDKTool.Instance = nil", "SDKTool.Instance is read-only"},
    };
    // The expected texts carry class and member but no module name, so "AppConst.NormalWebUrl"
    // matches with or without a module in front.
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
    // Shows that the refused write of true left the value false. The type is checked as well
    // because nil is also falsy in Lua, so a missing member would pass the first check alone.
    EXPECT_FALSE(Run("return LuaFramework.AppConst.LuaBundleMode").at(0).Truthy());
    EXPECT_EQ(Run("return LuaFramework.AppConst.LuaBundleMode").at(0).GetType(),
              binding::Value::Type::Boolean);
    // Writable settings stay writable.
    EXPECT_EQ(ErrorOf("LuaFramework.AppConst.isShowLog = LuaFramework.AppConst.isShowLog"), "");
}

TEST_F(ScriptSurfaceTest, AManagersInstanceIsWritableAndStaysWeak) {
    auto* manager = Engine().CreateGameObject("Network")->AddComponent<hall::NetworkManager>();
    ASSERT_EQ(hall::NetworkManager::instance(), manager);
    // The global "saved" outlives this Run because later ones use the same Lua state; that is how
    // the next Run can put the component back.
    Run("saved = LuaFramework.NetworkManager.instance\n"
        "LuaFramework.NetworkManager.instance = nil");
    // Read from C++ to show that the script's assignment reached the static instance itself and
    // not a field on the Lua side.
    EXPECT_EQ(hall::NetworkManager::instance(), nullptr);
    Run("LuaFramework.NetworkManager.instance = saved");
    EXPECT_EQ(hall::NetworkManager::instance(), manager);
    // An object of another class is refused, and the error names the type that was expected.
    EXPECT_THAT(ErrorOf("LuaFramework.NetworkManager.instance = LuaFramework.ByteBuffer.New()"),
                HasSubstr("NetworkManager"));
    // The Lua global "saved" still refers to the component at this point, yet that must not keep
    // the instance set once it is destroyed and a frame has run.
    Engine().Destroy(manager->gameObject());
    Engine().RunFrame();
    EXPECT_EQ(hall::NetworkManager::instance(), nullptr);
    // A table or userdata never equals nil in Lua, so true means the property yields a real nil
    // and not a wrapper around a dead component.
    EXPECT_TRUE(Run("return LuaFramework.NetworkManager.instance == nil").at(0).Truthy());
}

TEST_F(ScriptSurfaceTest, PackageNewTakesOneOrFiveArguments) {
    // The single argument is the socket id. In the long form the order is main id, sub id, buffer,
    // size, socket id, so the 7 arrives last.
    auto made = Run("local a = Package.New(7)\n"
                    "local b = Package.New(1, 2, LuaFramework.ByteBuffer.New(), 10, 7)\n"
                    "return a.socketID, b.wMainCmdID, b.wSubCmdID, b.wSize, b.socketID");
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(made[0].AsNumber(), 7);
    EXPECT_EQ(made[1].AsNumber(), 1);
    EXPECT_EQ(made[2].AsNumber(), 2);
    EXPECT_EQ(made[3].AsNumber(), 10);
    EXPECT_EQ(made[4].AsNumber(), 7);
    // Zero, two, four and six arguments: too few are not padded with nil and extra ones are not
    // dropped, as a plain Lua function would do.
    for (const char* call : {"Package.New()", "Package.New(1, 2)", "Package.New(1, 2, nil, 4)",
                             "Package.New(1, 2, LuaFramework.ByteBuffer.New(), 10, 7, 8)"})
        EXPECT_THAT(ErrorOf(call), HasSubstr("bad arguments to 'Package.New'")) << call;
}

} // namespace
} // namespace scriptapitest
