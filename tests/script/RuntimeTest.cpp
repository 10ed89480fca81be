// What a new runtime offers the scripts: the native libraries, the one search path, text-only loading.

#include "ScriptHostFixture.h"

namespace scripttest {
namespace {

class RuntimeTest : public ScriptHostTest {
protected:
    // The runtime is created but not started. A failed ASSERT in SetUp makes GoogleTest skip the
    // test body, so the tests may use Lua() without checking it.
    void SetUp() override {
        Install("basic");
        Create();
        ASSERT_NE(manager->lua(), nullptr);
    }
};

// The loop spares package.loaders[1], the preload searcher, and removes the ones that look for
// files.
TEST_F(RuntimeTest, JsonModulesAreLoadedWithoutAnySearch) {
    // With nothing left to search, require can only answer from the loaded modules.
    Run("package.path = ''; for i = #package.loaders, 2, -1 do package.loaders[i] = nil end");
    EXPECT_EQ(Text("require('cjson.safe').encode({1, 2})"), "[1,2]");
    // cjson.safe reports bad input by returning nil, while plain cjson raises an error, as the
    // last check shows.
    EXPECT_TRUE(Truthy("require('cjson.safe').decode('{broken') == nil"));
    EXPECT_EQ(Number("require('cjson').decode('{\"a\": 7}').a"), 7);
    EXPECT_NE(ErrorOf("require('cjson').decode('{broken')"), "");
}

TEST_F(RuntimeTest, NativeLibrariesAreOpen) {
    // lpeg.match returns the position after the match: three digits are consumed from '123x',
    // which gives 4.
    EXPECT_EQ(Number("require('lpeg').match(require('lpeg').R('09')^1, '123x')"), 4);
    // 11110000 and 00111100 share only the bits 00110000, which is 0x30.
    EXPECT_EQ(Number("bit.band(0xF0, 0x3C)"), 0x30);
    EXPECT_TRUE(Truthy("require('bit') == bit"));
    EXPECT_TRUE(Truthy("type(require('socket.core').gettime) == 'function'"));
}

TEST_F(RuntimeTest, ModulesWithoutAPackageFailNamingThemselves) {
    for (const char* name : {"pb", "sproto.core", "protobuf.c"}) {
        SCOPED_TRACE(name);
        const std::string error = ErrorOf(std::string("require('") + name + "')");
        // The name is searched for together with its quotes, so a short one like pb cannot match
        // by chance inside another word.
        EXPECT_NE(error.find(std::string("'") + name + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("not available"), std::string::npos) << error;
    }
}

TEST_F(RuntimeTest, OnlyTheDataDirectoryLuaFolderIsSearched) {
    EXPECT_EQ(Text("package.path"), luaDir + "/?.lua");
    // With an empty cpath, require cannot load native libraries from disk.
    EXPECT_EQ(Text("package.cpath"), "");
    ASSERT_EQ(Lua().SearchPaths().size(), 1u);

    // A module beside the data directory (or in the working directory) is not found.
    std::ofstream(root / "Outside.lua") << "return 1";
    EXPECT_NE(ErrorOf("require 'Outside'"), "");
    WriteScript("Inside.lua", "return 'inside'");
    EXPECT_EQ(Text("require 'Inside'"), "inside");
    // The require must come first because it defines the global Network; it returns a true value,
    // so the type check after it is evaluated.
    EXPECT_EQ(Text("(require 'Logic.Network') and type(Network.Start)"), "function");
}

TEST_F(RuntimeTest, ByteCodeIsRefusedWhereverCodeIsLoaded) {
    const std::string file = luaDir + "/Compiled.lua";
    // The script writes the dump itself in binary mode, so the file holds real byte code from this
    // very runtime.
    Run("local f = assert(io.open('" + file +
        "', 'wb')); f:write(string.dump(function() return 1 end)); f:close()");
    Run("dumped = string.dump(function() return 1 end)");

    struct Case {
        const char* what;
        std::string code; // returns true when the load was refused
    };
    // load, loadstring and loadfile report a refusal by returning nil, while dofile and require
    // raise an error and therefore need pcall. The reader case hands over the dump on its first
    // call and nil on the second, which ends the input, so byte code arriving in pieces is covered
    // too.
    const Case cases[] = {
        {"load", "return load(dumped) == nil"},
        {"load with a reader", "local done; return load(function() if done then return nil end done = true "
                               "return dumped end) == nil"},
        {"loadstring", "return loadstring(dumped) == nil"},
        {"loadfile", "return loadfile('" + file + "') == nil"},
        {"dofile", "return not pcall(dofile, '" + file + "')"},
        {"require", "return not pcall(require, 'Compiled')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Run(c.code).at(0).Truthy());
    }
    // The host's own entry points refuse it too.
    EXPECT_THROW(manager->DoFile("Compiled"), binding::ScriptError);
    // An escape character as the first byte marks a binary chunk in Lua, so these few bytes are
    // enough to test the refusal.
    EXPECT_THROW(Run("\x1bLJ\x02"), binding::ScriptError);
    // Text still loads everywhere.
    EXPECT_EQ(Number("loadstring('return 6')()"), 6);
}

TEST_F(RuntimeTest, AScriptErrorCarriesFileLineAndTraceback) {
    WriteScript("Bad.lua", "local x = 1\nerror('boom')\n");
    try {
        manager->DoFile("Bad");
        // Reaching this line means that DoFile did not throw; without it the test would pass with
        // nothing checked.
        FAIL() << "no error";
    } catch (const binding::ScriptError& e) {
        EXPECT_EQ(e.Message(), luaDir + "/Bad.lua:2: boom");
        EXPECT_NE(e.Traceback().find("stack traceback"), std::string::npos);
    }
}

TEST_F(RuntimeTest, GarbageCollectionRunsAFullCycle) {
    // The inner table is held only through a weak value, so a full collection must clear the
    // entry.
    Run("weak = setmetatable({}, {__mode = 'v'}); weak[1] = {}");
    manager->LuaGC();
    EXPECT_TRUE(Truthy("weak[1] == nil"));
}

} // namespace
} // namespace scripttest
