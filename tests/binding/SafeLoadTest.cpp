// Byte code is refused wherever code is loaded; the search path and libraries are the host's.

#include "LuaFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

class SafeLoadTest : public LuaFixture {
protected:
    SafeLoadTest() {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = std::filesystem::temp_directory_path() / ("binding-safeload-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // Real byte code from this runtime, written as a module and as a plain file.
        std::string bytes = Run("return string.dump(function() return 'ran' end)").at(0).AsString();
        Write("Dumped.lua", bytes);
        // Lua's file loaders skip a first line that starts with #, so the check has to look at
        // what follows it.
        Write("Shebang.lua", "#!/usr/bin/env luajit\n" + bytes);
        Write("Text.lua", "return 'text ran'");
        state.AddSearchPath(m_dir.string());
        Run("dumped = [[" + (m_dir / "Dumped.lua").string() + "]] shebang = [[" +
            (m_dir / "Shebang.lua").string() + "]]");
        // Byte code can hold zeros and quotes, so it is pushed as a value and not spliced into
        // script text.
        binding::Push(state.L(), state, bytes);
        lua_setglobal(state.L(), "bytes");
    }
    ~SafeLoadTest() override { std::filesystem::remove_all(m_dir); }
    void Write(const std::string& name, const std::string& content) {
        // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
        // statement, so the file is complete before a script loads it.
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }

    std::filesystem::path m_dir;
};

TEST_F(SafeLoadTest, ByteCodeIsRefusedEverywhere) {
    struct Case {
        const char* code;
    };
    // The load functions return nil and a message, so those chunks raise the message themselves;
    // dofile and require raise on their own. The second case feeds the bytes through a reader that
    // returns them once and then nil. Mode 'b' is refused even though the chunk is text.
    const Case cases[] = {
        {"local f, err = load(bytes) assert(f == nil) error(err)"},
        {"piece = bytes local f, err = load(function() local b = piece piece = nil return b end) assert(f == "
         "nil) error(err)"},
        {"local f, err = loadstring(bytes) assert(f == nil) error(err)"},
        {"local f, err = loadstring('\\239\\187\\191' .. bytes) assert(f == nil) error(err)"},
        {"local f, err = load('return 1', 'x', 'b') assert(f == nil) error(err)"},
        {"local f, err = loadfile(dumped) assert(f == nil) error(err)"},
        {"local f, err = loadfile(shebang) assert(f == nil) error(err)"},
        {"dofile(dumped)"},
        {"require 'Dumped'"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.code), HasSubstr("byte code refused")) << c.code;
    try {
        state.DoString(Text("bytes"), "=downloaded");
        FAIL();
    } catch (const binding::ScriptError& e) {
        EXPECT_EQ(e.Message(), "downloaded: byte code refused (only text chunks run)");
    }
    EXPECT_THROW(state.DoFile("Dumped"), binding::ScriptError);
}

TEST_F(SafeLoadTest, TextStillLoads) {
    EXPECT_EQ(Text("load('return 1 + 1')()"), "2");
    EXPECT_EQ(Text("loadstring('return 3')()"), "3");
    EXPECT_EQ(Text("require('Text')"), "text ran");
    EXPECT_EQ(state.DoFile("Text.lua").at(0).AsString(), "text ran");
    EXPECT_EQ(Text("setfenv and load('return v', 'env', 't', { v = 'from env' })()"), "from env");
}

TEST_F(SafeLoadTest, OnlyTheHostSearchPathIsUsed) {
    EXPECT_EQ(Text("package.cpath"), "");
    EXPECT_THAT(Text("package.path"), HasSubstr(m_dir.string() + "/?.lua"));
    EXPECT_THAT(ErrorOf("require 'socket'"), HasSubstr("no module 'socket' on the script search path"));
    // Text has not been required in this test's runtime, so no cached module can answer once the
    // path is gone.
    state.RemoveSearchPath(m_dir.string());
    EXPECT_THAT(ErrorOf("require 'Text'"), HasSubstr("module 'Text' not found"));
    EXPECT_THROW(state.DoFile("Text"), binding::ScriptError);
}

// Leaves one table on the stack and returns 1, the number of results. lua_setfield pops the 42,
// with the table at -2.
int OpenAnswer(lua_State* L) {
    lua_newtable(L);
    lua_pushnumber(L, 42);
    lua_setfield(L, -2, "value");
    return 1;
}

TEST_F(SafeLoadTest, LibrariesOpenedOrPreloadedWithoutASearch) {
    binding::StackGuard guard(state.L());
    const binding::Library opened[] = {{"answer", &OpenAnswer}};
    state.OpenLibraries(opened);
    const binding::Library preloaded[] = {{"answer.lazy", &OpenAnswer}};
    state.Preload(preloaded);
    // Gives the name an error message of its own instead of a failed search.
    state.PreloadMissing("pb");
    EXPECT_TRUE(guard.Balanced());
    EXPECT_EQ(Number("require('answer').value"), 42);
    EXPECT_EQ(Number("require('answer.lazy').value"), 42);
    EXPECT_THAT(ErrorOf("require 'pb'"), HasSubstr("module 'pb' is not available in this build"));
}

TEST_F(SafeLoadTest, ModuleReaderComesBeforeTheSearchPath) {
    state.SetModuleReader([](std::string_view name) -> std::optional<binding::ScriptSource> {
        // Text.lua on disk returns 'text ran', so the result shows which source was used.
        if (name == "Text")
            return binding::ScriptSource{"return 'from bundle'", "@bundle/Text.lua"};
        return std::nullopt;
    });
    EXPECT_EQ(Text("require('Text')"), "from bundle");
}

TEST(StackGuardTest, ReportsImbalance) {
    binding::State state;
    binding::StackGuard guard(state.L());
    // The guard compares the present height with the one at its construction: one push gives 1,
    // and the pop brings it back to balanced.
    lua_pushnil(state.L());
    EXPECT_EQ(guard.Delta(), 1);
    EXPECT_FALSE(guard.Balanced());
    lua_pop(state.L(), 1);
    EXPECT_TRUE(guard.Balanced());
}

} // namespace
