// The game-resource check and update that scripts start through NetworkManager (OnCheckDownLoad,
// OnDownLoad), run by the update driver against the development server.

#include "UpdateDriverFixture.h"
#include "binding/Function.h"
#include "binding/State.h"
#include "script/ScriptModules.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "scriptnet/NetworkManager.h"
#include "update/wrap_GameManager.h"

namespace updatetest {
namespace {

// Adds a Lua state and a network manager to the update driver's fixture. Tests call StartUp first,
// then pass a recording script function to the check or the update and read back what it was
// called with.
class GameResourceScriptTest : public UpdateDriverTest {
protected:
    /// After a start-up pass, so that the download server is known.
    void StartUp(const Files& gameFiles) {
        Files packaged{{"lua/Main.lua", "main"}};
        WritePackaged(packaged);
        Files served = packaged;
        // The game files are on the server but not in the package, so the start-up pass leaves
        // them out and they remain to be fetched by the test.
        served.insert(gameFiles.begin(), gameFiles.end());
        WriteTree(0, served);
        auto& server = Serve(0);
        UseResourceServers({server.BaseUrl()});
        Start();
        ASSERT_TRUE(RunUntil([&] { return Started(); }));
        m_net = m_host->AddComponent<hall::NetworkManager>();
    }
    // Each call starts with a new empty list and defines "record" as a global, so a script can
    // also use it by name.
    binding::FunctionRef Recorder() {
        m_lua.DoString("seen = {} function record(v) seen[#seen + 1] = v end");
        return m_lua.GetFunction("record");
    }
    // Lua turns each recorded value into a piece of text and joins the pieces with spaces, which
    // are split again here. A list object becomes "count:key>value" of its first entry, read at
    // index 0; other values use tostring. The pieces must not contain spaces, so this also applies
    // to the paths of the test.
    std::vector<std::string> Seen() {
        binding::Values values = m_lua.DoString(
            "local out = {} for i, v in ipairs(seen) do"
            " out[i] = type(v) == 'userdata' and (#v .. ':' .. tostring(#v > 0 and v[0].Key) .. '>' .."
            " tostring(#v > 0 and v[0].Value)) or tostring(v) end return table.concat(out, ' ')");
        const std::string text = values.at(0).AsString();
        std::vector<std::string> seen;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(' ', start);
            seen.push_back(text.substr(start, end - start));
            // At the last piece the search gives npos. The substr above then takes the rest of the
            // text, and without this break npos + 1 would wrap to 0 and start over.
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return seen;
    }

    binding::State m_lua;
    hall::NetworkManager* m_net = nullptr;
};

TEST_F(GameResourceScriptTest, OnDownLoadCallsItsFunctionWithFalseThenTrue) {
    const Files game{{"games/slot/a.txt", "game a"}};
    StartUp(game);
    ASSERT_FALSE(fs::exists(Data() / "games/slot/a.txt"));
    // The last character of the list text is cut off, so that the script side gets a bare entry.
    m_net->OnDownLoad({ListOf(game).substr(0, ListOf(game).size() - 1)}, Recorder());
    // The first call, with false, comes before OnDownLoad returns; true follows after the frames
    // in which the file is fetched.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"false"}));
    ASSERT_TRUE(RunUntil([&] { return Seen().size() == 2; }));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(ReadFile(Data() / "games/slot/a.txt"), "game a");
}

TEST_F(GameResourceScriptTest, OnCheckDownLoadListsWhatWouldBeFetched) {
    const Files game{{"games/slot/b.txt", "game b"}};
    StartUp(game);
    const std::string entry = ListOf(game).substr(0, ListOf(game).size() - 1);
    m_net->OnCheckDownLoad({entry}, Recorder());
    const std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    // The key is the full download address with the digest as its query, and the value is the
    // local target path.
    EXPECT_EQ(seen[0], "1:" + hall::AppConst::m_kDownLoadUrl() + "games/slot/b.txt?v=" + Md5("game b") + ">" +
                           (Data() / "games/slot/b.txt").string());
    // Gives a download started by mistake a few frames to show itself before the file is looked
    // for.
    for (int i = 0; i < 5; ++i)
        Frame(0.02);
    EXPECT_FALSE(fs::exists(Data() / "games/slot/b.txt")); // nothing is downloaded
}

TEST_F(GameResourceScriptTest, ScriptsCallTheCheckAndTheUpdateOnGameManagerToo) {
    const Files game{{"games/slot/c.txt", "game c"}};
    StartUp(game);
    hall::ScriptModules modules = hall::DefaultScriptModules();
    for (const hall::ScriptOpener& open : modules.classes)
        open(m_lua);
    hall::OpenLuaBehaviour(m_lua);
    hall::OpenGameManager(m_lua);
    // Called here only to define the global "record" that the script below names; the returned
    // reference is not needed.
    Recorder();
    const std::string entry = ListOf(game).substr(0, ListOf(game).size() - 1);
    // The entry is pasted between single quotes, so it must not contain a quote or a line break.
    m_lua.DoString("local gm = LuaFramework.GameManager.instance\n"
                   "gm:OnCheckUpdateFileLists({'" +
                   entry +
                   "'}, record)\n"
                   "gm:OnUpdateFileLists({'" +
                   entry + "'}, record)");
    std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 2u); // the list, then false at the start of the update
    EXPECT_EQ(seen[0], "1:" + hall::AppConst::m_kDownLoadUrl() + "games/slot/c.txt?v=" + Md5("game c") + ">" +
                           (Data() / "games/slot/c.txt").string());
    EXPECT_EQ(seen[1], "false");
    ASSERT_TRUE(RunUntil([&] { return Seen().size() == 3; }));
    EXPECT_EQ(Seen()[2], "true");
    EXPECT_EQ(ReadFile(Data() / "games/slot/c.txt"), "game c");
}

} // namespace
} // namespace updatetest
