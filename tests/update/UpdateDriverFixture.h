/*
 * Lets a test take the update driver through a whole start-up and then assert on plain strings. A
 * test first writes trees, packaged files or a data directory, then serves them, names the
 * resource servers, calls Start() and steps frames with RunUntil() until a condition holds. Script
 * calls and update messages are appended to vectors as text, so both their number and their order
 * can be checked. The options and the lane count are read in Start(), so they have to be set
 * before it.
 */
#pragma once
// The update driver against an in-process HTTP server: a resource tree, an app folder with its packaged
// copy, a data root, the managers the driver uses, a recording script side and a recording view.

#include "ScriptRecorder.h"
#include "UpdateFixture.h"
#include "binding/Value.h"
#include "core/AppConst.h"
#include "core/Base.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/Message.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Md5.h"
#include "hallserve/TestHttpServer.h"
#include "resources/ResourceManager.h"
#include "script/timers/ThreadManager.h"
#include "update/DownloadHandler.h"
#include "update/DownloadQueue.h"
#include "update/GameManager.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace updatetest {

/// The failure box's text, byte for byte as players see it.
inline constexpr char kUpdateFailureText[] = "Can not Client Sever\xEF\xBC\x8CPleace Check Up You Network !";

namespace fs = std::filesystem;

/// The script world: records every call; DoFile and functions can be given behaviour.
class FakeScripts : public hall::IGameScripts {
public:
    // This call and the next one leave no entry in the list, so a test cannot assert on them.
    void UnloadNetwork() override {}
    void CloseRuntime() override {}
    void InitStart() override { calls.push_back("InitStart"); }
    // The call is recorded before the hook runs, so a hook that looks at the list already finds
    // its own entry.
    void DoFile(const std::string& name) override {
        calls.push_back("DoFile:" + name);
        if (onDoFile)
            onDoFile(name);
    }
    // A name that is not in the map yields nullopt, while a name mapped to an empty list yields an
    // empty set of values. The driver can therefore be shown a missing function as well as one
    // that returns nothing.
    std::optional<binding::Values> CallFunction(const std::string& name) override {
        calls.push_back("Call:" + name);
        auto it = functions.find(name);
        if (it == functions.end())
            return std::nullopt;
        binding::Values values;
        for (const std::string& text : it->second)
            values.emplace_back(text);
        return values;
    }
    void InitNetwork() override { calls.push_back("Network.Start"); }

    // Compares the whole entry, unlike MessageRecorder::Count, which takes a prefix.
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Position of the first matching call, or -1 when there is none. Since -1 is less than any
    // real position, an ordering check needs a separate proof that the earlier call took place.
    std::ptrdiff_t IndexOf(const std::string& call) const {
        auto it = std::find(calls.begin(), calls.end(), call);
        return it == calls.end() ? -1 : it - calls.begin();
    }

    /// Also the script calls through the gate ("GameManager.<function>").
    std::vector<std::string> calls;
    // Function name to the texts it returns, one value per text.
    std::map<std::string, std::vector<std::string>> functions;
    std::function<void(const std::string&)> onDoFile;
};

/// Records the update messages (name and, for texts, the body).
class MessageRecorder : public hall::View {
public:
    // Turns a message into "name" or "name:body". An std::any holds one type at a time, so at most
    // one of the branches adds text: a pair {2, 1} gives "name:2/1", an int 5 gives "name:5", and
    // a body of an unlisted type leaves the bare name.
    void OnMessage(hall::IMessage& message) override {
        std::string text = message.Name();
        if (const auto* body = std::any_cast<std::string>(&message.Body()))
            text += ":" + *body;
        // For a list body the second element is recorded; a list with fewer than two elements adds
        // nothing, which also keeps the index in range.
        if (const auto* list = std::any_cast<std::vector<std::string>>(&message.Body());
            list && list->size() > 1)
            text += ":" + (*list)[1];
        if (const auto* pair = std::any_cast<std::pair<int, int>>(&message.Body()))
            text += ":" + std::to_string(pair->first) + "/" + std::to_string(pair->second);
        if (const auto* count = std::any_cast<int>(&message.Body()))
            text += ":" + std::to_string(*count);
        seen.push_back(text);
    }
    // Prefix match: "UpdateFaild" counts failures of whatever text, "UpdateFaild:" plus a text
    // counts that one. A number at the end is open as well, so "UpdateStart:1" would also match
    // "UpdateStart:12".
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(),
                                              [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    std::vector<std::string> seen;

protected:
    void Awake() override {
        RegisterMessage(this, {"UpdateMessage", "UpdateExtract", "UpdateDownload", "UpdateProgress",
                               "UpdateFaild", "UpdateStart", "UpdateFinish"});
    }
};

inline std::string Md5(const std::string& bytes) {
    return engine::Md5Hex(bytes);
}

/// path -> bytes; written under a folder with its files.txt.
using Files = std::map<std::string, std::string>;

// One "path|digest" line per file, each ended by a line feed. The map keeps its paths sorted, so
// equal sets give equal text and the result can be compared with a files.txt on disk. An empty set
// gives an empty string.
inline std::string ListOf(const Files& files) {
    std::string list;
    for (const auto& [path, bytes] : files)
        list += path + "|" + Md5(bytes) + "\n";
    return list;
}

class UpdateDriverTest : public EngineFixture {
protected:
    // AppConst and Application are process-wide, so the values the tests depend on are set anew
    // here. Both request counters begin at 1 and ProductID at 1; tests that expect an untouched
    // ProductID look for that 1.
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::Application::SetDataPath(App().string());
        engine::Application::SetPersistentDataPath((m_scratch.Path() / "root").string());
        hall::AppConst::AppName = "Demo";
        hall::AppConst::UpdateMode = true;
        hall::AppConst::FramworkVersion = "1.0.0";
        hall::AppConst::UpdateURLReqCount = 1;
        hall::AppConst::RelDownURLReqCount = 1;
        hall::AppConst::_urllist.clear();
        hall::AppConst::portlist.clear();
        hall::AppConst::m_TrueWebUrl_current.clear();
        hall::AppConst::m_kUpdateDirectory.clear();
        hall::AppConst::ProductID = 1;
        // The text arrives as a view, so it is copied into the log. The lock allows a message to
        // come from another thread while the test reads the log.
        m_logId = engine::log::AddCallback([this](std::string_view text, std::string_view, engine::LogType) {
            std::lock_guard lock(m_logMutex);
            m_log.emplace_back(text);
        });
        m_scripts = std::make_shared<FakeScripts>();
        // Hands the driver the same object the test keeps. The captured shared_ptr holds it alive
        // for as long as the options exist.
        m_updateOptions.scripts = [scripts = m_scripts] { return scripts; };
        hall::LuaBehaviour::initialize = false;
        // Needs m_host from the base set-up. Calls that arrive through the real runtime go into
        // the same list as those of FakeScripts, prefixed with "GameManager.", so the order
        // between the two kinds can be checked.
        m_recorder = std::make_unique<ScriptRecorder>(
            m_host, [scripts = m_scripts](const std::string& function, const std::string&) {
                scripts->calls.push_back("GameManager." + function);
            });
    }
    // The order matters. The recorder goes first because its destructor takes the Lua manager out
    // of the facade; the engine goes before the servers its downloads talk to; and the log
    // callback, which captures this fixture, stays until both are gone but must be removed before
    // the fixture itself is.
    void TearDown() override {
        hall::LuaBehaviour::initialize = false;
        m_recorder.reset();
        m_engine.reset();
        m_servers.clear();
        engine::log::RemoveCallback(m_logId);
        engine::Application::ResetToDefaults();
        // UseResourceServers() replaces these process-wide values, so they are put back for later
        // tests.
        hall::AppConst::m_kUpdateURL_list = {"http://127.0.0.1:8080/"};
        hall::AppConst::m_kUpdateURL_current = "http://127.0.0.1:8080/";
        EngineFixture::TearDown();
    }

    fs::path Tree(int server = 0) const { return m_scratch.Path() / ("tree" + std::to_string(server)); }
    fs::path App() const { return m_scratch.Path() / "app"; }
    // Asks the program's own path function, so the result depends on the platform, paths and names
    // assigned in SetUp().
    fs::path Data() const { return fs::path(hall::Util::DataPath()); }

    /// A tree for the server: configuration texts and the version tree of update directory "hall".
    void WriteTree(int server, const Files& files, const std::string& productConfig = "p|hall|7\n",
                   std::optional<std::string> list = std::nullopt) {
        fs::path root = Tree(server);
        WriteFile(root / "CommonQuorvex/portconfig_inserver.txt", "6602\n");
        WriteFile(root / "CommonQuorvex/productconfig_inserver.txt", productConfig);
        for (const auto& [path, bytes] : files)
            WriteFile(root / "hall/linux" / path, bytes);
        // A given list replaces the computed one even when it is empty, so a test can serve an
        // empty list or one that names files the tree lacks.
        WriteFile(root / "hall/linux/files.txt", list ? *list : ListOf(files));
    }
    /// The download servers the URL configuration names (host:port without scheme).
    void WriteUrlConfig(int server, const std::string& text) {
        WriteFile(Tree(server) / "CommonQuorvex/Urlconfig_inserver.txt", text);
    }
    void WritePackaged(const Files& files, std::optional<std::string> list = std::nullopt) {
        for (const auto& [path, bytes] : files)
            WriteFile(App() / "StreamingAssets" / path, bytes);
        WriteFile(App() / "StreamingAssets/files.txt", list ? *list : ListOf(files));
    }
    /// A data directory the check accepts (no extraction).
    void WriteData(const Files& files, const std::string& list = "old list\n") {
        for (const auto& [path, bytes] : files)
            WriteFile(Data() / path, bytes);
        // Created even when no files are given, so WriteData({}) still leaves both the folder and
        // the list.
        fs::create_directories(Data() / "lua");
        WriteFile(Data() / "files.txt", list);
    }

    /// Starts a server per tree written so far; each one's URL configuration names itself unless set.
    hall::TestHttpServer& Serve(int server, const std::vector<std::string>& faults = {}) {
        fs::create_directories(Tree(server));
        // The servers are held by pointer, so the reference returned here stays valid when a later
        // call makes the vector grow.
        m_servers.push_back(std::make_unique<hall::TestHttpServer>(Tree(server), faults));
        hall::TestHttpServer& s = *m_servers.back();
        // The port is known only once the server runs, so its own address can be written no
        // earlier. A configuration the test wrote before is kept.
        if (!fs::exists(Tree(server) / "CommonQuorvex/Urlconfig_inserver.txt"))
            WriteUrlConfig(server, "127.0.0.1:" + std::to_string(s.Port()) + "\n");
        return s;
    }
    void UseResourceServers(const std::vector<std::string>& urls) {
        hall::AppConst::m_kUpdateURL_list = urls;
        // The first URL becomes the current one, so the list must not be empty.
        hall::AppConst::m_kUpdateURL_current = urls.front();
    }
    /// A loopback URL where nothing listens (a server started and stopped).
    std::string DeadUrl() {
        // Taking the address of a server that really ran gives a well-formed URL with a port that
        // has just been freed.
        hall::TestHttpServer gone(m_scratch.Path());
        std::string url = gone.BaseUrl();
        gone.Stop();
        return url;
    }

    /// The managers of the start-up, then the driver; a quick download handler (short stall limit).
    void Start(bool recorder = true) {
        // The view is created before the driver so that it can hear the first messages. With
        // false, m_messages stays null and must not be used.
        if (recorder)
            m_messages = m_engine->CreateGameObject("recorder")->AddComponent<MessageRecorder>();
        auto& facade = hall::AppFacade::Instance();
        auto* worker = facade.AddManager<hall::ThreadManager>(hall::ManagerName::Thread);
        hall::DownloadHandler::Options quick;
        quick.stallLimit = std::chrono::milliseconds(150);
        worker->SetDownloadHandler(std::make_shared<hall::DownloadQueue>(m_engine->Web(), quick, m_lanes));
        m_resources = facade.AddManager<hall::ResourceManager>(hall::ManagerName::Resource);
        // Adds the driver last, since it works with the thread and resource managers created
        // above, and passes it the options as they are now.
        hall::GameManagerStep(hall::ManagerName::Game, m_updateOptions).add(facade);
        m_game = facade.GetManager<hall::GameManager>(hall::ManagerName::Game);
    }

    /// Runs frames (20 ms each on the manual clock) until `done`; the frame cap is a safety net.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 20000) {
        // The condition is tested before each frame and once more after the last one. The default
        // cap equals 20000 x 0.02 = 400 s on the manual clock.
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Frame(0.02);
            // The manual clock moves without real time passing; this pause gives the server and
            // download threads time to do their work.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    // False before Start() too, while the driver pointer is still null.
    bool Started() const { return m_game && m_game->BootstrapCount() > 0; }
    // Matches a whole log text; LogCount() takes a prefix.
    bool Logged(const std::string& text) {
        std::lock_guard lock(m_logMutex);
        return std::find(m_log.begin(), m_log.end(), text) != m_log.end();
    }
    int LogCount(const std::string& prefix) {
        std::lock_guard lock(m_logMutex);
        return static_cast<int>(std::count_if(m_log.begin(), m_log.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    /// Paths requested from a server, without the query.
    static std::vector<std::string> Requested(const hall::TestHttpServer& server) {
        std::vector<std::string> paths;
        for (const auto& entry : server.Log())
            paths.push_back(entry.path.substr(0, entry.path.find('?')));
        return paths;
    }
    static int CountOf(const std::vector<std::string>& list, const std::string& item) {
        return static_cast<int>(std::count(list.begin(), list.end(), item));
    }

    ScratchFolder m_scratch;
    int m_lanes = 1;                     // files the worker downloads at once
    hall::UpdateOptions m_updateOptions; // the driver's, given at its construction
    std::vector<std::unique_ptr<hall::TestHttpServer>> m_servers;
    std::shared_ptr<FakeScripts> m_scripts;
    std::unique_ptr<ScriptRecorder> m_recorder;
    MessageRecorder* m_messages = nullptr;
    hall::ResourceManager* m_resources = nullptr;
    hall::GameManager* m_game = nullptr;
    int m_logId = 0;
    // Guards m_log, which the log callback fills.
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

} // namespace updatetest
