// The update driver: creation, the check, the URL, port and product configuration steps, the pass,
// the version list, the probe, the manifest step, the bootstrap and the failure message.

#include "update/UpdateDriver.h"

#include "binding/Error.h"
#include "core/AppConst.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "core/Print.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/web/BodySink.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"
#include "engine/web/WebUrl.h"
#include "resources/ResourceManager.h"
#include "script/ScriptErrors.h"
#include "script/timers/ThreadManager.h"
#include "update/DownloadHandler.h"
#include "update/DownloadQueue.h"
#include "update/GameManager.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateText.h"

#include <algorithm>
#include <filesystem>

namespace hall {

namespace fs = std::filesystem;

namespace {

// Returns null when no engine is current. The routines below treat null as finished in their wait
// and as failed afterwards, so a missing engine takes the same path as a failed request.
std::shared_ptr<engine::WebRequest> Request(const std::string& url) {
    engine::Engine* e = engine::Engine::Current();
    return e ? e->Web().Get(url) : nullptr;
}

// Yields a non-empty text in every case, so the log lines built from it do not end in nothing: "no
// engine" for null, the request's own error if it has one, else a fixed text.
std::string ErrorOf(const std::shared_ptr<engine::WebRequest>& request) {
    if (!request)
        return "no engine";
    return request->Result().error.empty() ? std::string("request failed") : request->Result().error;
}

bool Succeeded(const std::shared_ptr<engine::WebRequest>& request) {
    return request && request->Succeeded();
}

} // namespace

UpdateDriver::UpdateDriver(GameManager& owner, UpdateOptions options)
    : m_owner(owner), m_options(std::move(options)) {
    // The lane count goes straight to DownloadQueue later, so it is brought into range once here:
    // 0 or a negative number becomes 1, anything above kMaxLanes becomes kMaxLanes.
    m_options.downloadLanes = std::clamp(m_options.downloadLanes, 1, DownloadQueue::kMaxLanes);
}

// If a preload of the digest index was started and not yet taken, destroying its future waits for
// that thread, because a future from std::async blocks until its task ends.
UpdateDriver::~UpdateDriver() = default;

// Dereferences the handle without a test. A routine must therefore call Current() after each
// co_await before it comes here, since the owner can go away while the routine is suspended.
UpdateDriver& UpdateDriver::Of(const Self& self) {
    return self->Driver();
}

bool UpdateDriver::Current(const Self& self, std::uint64_t gen) {
    GameManager* gm = self.Get();
    // A gen of 0 asks only whether the owner lives; the configuration steps before a pass use it.
    // With a real number, a routine of pass 2 reads false as soon as m_pass is 3, and ends at its
    // next check.
    return gm && (gen == 0 || gm->Driver().m_pass == gen);
}

UpdateDriver::Self UpdateDriver::Owner() {
    return Self(&m_owner);
}

IGameScripts& UpdateDriver::Scripts() {
    return m_owner.Scripts();
}

void UpdateDriver::InstallDownloadHandler() {
    auto* worker = m_owner.facade().GetManager<ThreadManager>(ManagerName::Thread);
    if (!worker) {
        engine::log::Warning("GameManager: no \"ThreadManager\"; downloads cannot run");
        return;
    }
    // A handler that is already set stays, so calling this again does not replace a queue that may
    // hold running downloads.
    if (!worker->HasDownloadHandler())
        worker->SetDownloadHandler(std::make_shared<DownloadQueue>(
            m_owner.engine().Web(), DownloadHandler::Options{}, m_options.downloadLanes));
}

void UpdateDriver::SetStep(std::string step) {
    m_step = std::move(step);
}

// Exceptions not derived from std::exception pass through to the caller. A caller can't tell from
// the return that fn failed; CallScript shows the way to find out, with a result that stays unset.
void UpdateDriver::Guarded(const std::string& what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const binding::ScriptError& error) {
        ReportScriptError(error, what);
    } catch (const std::exception& error) {
        engine::log::Exception(what + " failed: " + error.what());
    }
}

void UpdateDriver::RunCreation() {
    if (!m_options.runOnCreate)
        return;
    engine::Engine* e = engine::Engine::Current();
    for (const char* name : {"Environment", "EventSystem"}) {
        engine::GameObject* object = engine::GameObject::Find(name);
        if (!object)
            engine::log::Warning(std::string("GameManager: no \"") + name + "\" object; it is not kept");
        else if (e && !object->transform()->Parent())
            e->Scenes().DontDestroyOnLoad(object);
    }
    Print::InitOnLog();
    if (e && m_owner.gameObject() && !m_owner.gameObject()->transform()->Parent())
        e->Scenes().DontDestroyOnLoad(m_owner.gameObject());
    // Leftover temporary files of an interrupted run are never valid downloads.
    std::error_code ec;
    // The error_code overload reads a data directory that does not exist yet as false instead of
    // throwing, so a first run just skips the cleanup.
    if (fs::is_directory(Util::DataPath(), ec)) {
        int removed = engine::RemoveLeftoverDownloads(Util::DataPath());
        if (removed > 0)
            engine::log::Info("GameManager: removed " + std::to_string(removed) + " unfinished download(s)");
    }
    CheckExtractResource();
    engine::Screen::SetSleepTimeout(engine::Screen::kNeverSleep);
    engine::Application::SetTargetFrameRate(m_options.frameRate);
}

void UpdateDriver::CheckExtractResource() {
    std::error_code ec;
    std::string data = Util::DataPath();
    // files.txt is the mark of a finished extraction: OnExtractResource works under another list
    // name and renames it as its last file step. An interrupted extraction leaves no files.txt, so
    // ready is false and it starts over.
    bool ready = fs::is_directory(data, ec) && fs::is_directory(data + "lua/", ec) &&
                 fs::is_regular_file(data + "files.txt", ec);
    Self self = Owner();
    // Without hot update there is nothing to ask the servers: the configuration steps would only
    // delay the start (and the port step never gives up without a server).
    if (!AppConst::UpdateMode && fs::is_directory(data + "lua/", ec)) {
        // This way in needs only the lua folder, not files.txt. Without that folder the extraction
        // still runs, even with UpdateMode off.
        OnUpdateResource();
        return;
    }
    // A big hall's index takes a millisecond or two to read: it is read while the start-up
    // requests are out.
    if (ready)
        PreloadDigests(data);
    // Both branches meet again: OnExtractResource ends by starting readurlConfigInServer1 itself.
    m_owner.StartRoutine(ready ? readurlConfigInServer1(self) : OnExtractResource(self));
}

engine::Routine UpdateDriver::readurlConfigInServer1(Self self) {
    for (;;) {
        if (!Current(self, 0))
            co_return;
        Of(self).SetStep("URL configuration");
        std::string url = AppConst::m_kUrlConfigInServer();
        engine::log::Info("wwwPort.2222---:" + engine::UrlForLog(url));
        auto request = Request(url);
        // The lambda holds its own reference to the request. A null request counts as done,
        // otherwise the wait would never end without an engine.
        engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
        co_await done;
        if (!Current(self, 0))
            co_return;
        if (Succeeded(request)) {
            AppConst::_urllist.clear();
            for (const std::string& field : updatetext::ConfigFields(request->Result().body)) {
                engine::log::Info("__urlDir:" + field);
                AppConst::_urllist.push_back("http://" + field + "/");
            }
            self->StartRoutine(readPortConfigInServer(self));
            co_return;
        }
        std::string error = ErrorOf(request);
        engine::log::Error("wwwUrl.error---:" + error);
        // Gives up once the request count exceeds the number of servers: with 2 entries, a count
        // of 2 still switches, a count of 3 ends the loop. Giving up skips the port step and goes
        // straight to the pass.
        if (static_cast<long long>(AppConst::m_kUpdateURL_list.size()) < AppConst::UpdateURLReqCount) {
            engine::log::Error("wwwUrl.error1111---:" + error);
            Of(self).OnUpdateResource();
            co_return;
        }
        AppConst::SwitchResourceURL();
    }
}

engine::Routine UpdateDriver::readPortConfigInServer(Self self) {
    // Retried without end, one resource server after the other.
    for (;;) {
        if (!Current(self, 0))
            co_return;
        Of(self).SetStep("port configuration");
        auto request = Request(AppConst::m_kportConfigInServer());
        engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
        co_await done;
        if (!Current(self, 0))
            co_return;
        if (Succeeded(request)) {
            AppConst::portlist = updatetext::ConfigFields(request->Result().body);
            // The port step is the last one before the pass; from here on routines carry a pass
            // number instead of 0.
            Of(self).OnUpdateResource();
            co_return;
        }
        engine::log::Error("portconfig error---:" + ErrorOf(request));
        AppConst::SwitchResourceURL();
        // A request that fails at once would otherwise spin within the frame.
        co_await engine::NextFrame{};
    }
}

void UpdateDriver::OnUpdateResource(engine::Component* runner) {
    // The number is raised before the new routine starts, which retires every routine of the pass
    // before: their Current() turns false and they return without touching the new pass's state.
    // Without a runner the pass runs on GameManager.
    std::uint64_t gen = ++m_pass;
    (runner ? runner : &m_owner)->StartRoutine(Pass(Owner(), gen));
}

engine::Routine UpdateDriver::Pass(Self self, std::uint64_t gen) {
    engine::log::Info("OnUpdateResource------");
    Of(self).SetStep("update pass");
    // A stopped pass leaves the flag set; without this line the new pass would end after its first
    // step.
    Of(self).breakUpdate = false;
    if (!AppConst::UpdateMode) {
        Of(self).StartBootstrap();
        co_return;
    }
    AppConst::GetResourceDownURL();
    if (AppConst::m_TrueWebUrl_current.empty()) {
        engine::log::Info("没有更新域名");
        // With no download base the application starts on the files it has. Getmanifest stores the
        // bundle list here because Updatess, which does so on the download path, is not reached.
        Of(self).Getmanifest();
        Of(self).StartBootstrap();
        co_return;
    }
    // Drops the lines of an earlier pass, so the test further down sees only what this pass
    // received.
    Of(self).versionFiles.reset();
    co_await readProductConfigInServer(self, gen);
    // The awaited steps return no value and report a stop through breakUpdate. Current() has to be
    // tested first, because Of() needs a living owner.
    if (!Current(self, gen) || Of(self).breakUpdate)
        co_return;
    co_await downloadVersionFiles2Local(self, gen);
    if (!Current(self, gen) || Of(self).breakUpdate)
        co_return;
    const auto& lines = Of(self).versionFiles;
    // A list that is missing, empty or starts with a blank line means nothing to fetch. The "\r"
    // case is a blank line with a CRLF ending, since the raw lines can keep their carriage return.
    if (!lines || lines->empty() || lines->front().empty() || lines->front() == "\r") {
        Of(self).StartBootstrap();
        co_return;
    }
    // The routine takes the lines by value. It outlives this one, and a later pass resets
    // versionFiles, so a reference would not do.
    self->StartRoutine(readurlConfigInServer(self, gen, *lines));
    co_await engine::EndOfFrame{};
}

engine::Routine UpdateDriver::readProductConfigInServer(Self self, std::uint64_t gen) {
    if (!AppConst::UpdateMode)
        co_return;
    Of(self).SetStep("product configuration");
    auto request = Request(AppConst::m_kProductConfigInServer());
    engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
    co_await done;
    if (!Current(self, gen))
        co_return;
    if (!Succeeded(request)) {
        engine::log::Error("读取版本出错");
        // Counts failures in a row: the product and version-list steps both add to it and both set
        // it to 0 on success.
        ++self->LinkResourceServerCount;
        Of(self).OnUpdateFailed();
        // Makes Pass return after this step, so no bootstrap follows a failed request; the scripts
        // wait for another pass.
        Of(self).breakUpdate = true;
        co_return;
    }
    self->LinkResourceServerCount = 0;
    const std::string& text = request->Result().body;
    engine::log::Info("读取版本数据 " + text);
    updatetext::ProductSelection selection = updatetext::SelectProduct(text, AppConst::FramworkVersion);
    if (!selection.applied) {
        Of(self).breakUpdate = true;
        engine::log::Error("热更新目录拉取错误");
        co_return;
    }
    // Set before the version-list step, which hands this directory to the signature check.
    AppConst::m_kUpdateDirectory = selection.updateDirectory;
    if (selection.productId)
        AppConst::ProductID = *selection.productId;
    if (selection.badProductId) {
        Of(self).breakUpdate = true;
        engine::log::Error("ProductID 获取出错");
    }
}

engine::Routine UpdateDriver::downloadVersionFiles2Local(Self self, std::uint64_t gen) {
    engine::log::Info("下载files.txt");
    Of(self).SetStep("version list");
    auto request = Request(AppConst::m_kProductResRootUrl() + "files.txt?v=" + updatetext::VersionStampNow());
    engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
    co_await done;
    if (!Current(self, gen))
        co_return;
    if (!Succeeded(request)) {
        engine::log::Error("files.txt error---:" + ErrorOf(request));
        ++self->LinkResourceServerCount;
        Of(self).OnUpdateFailed();
        Of(self).breakUpdate = true;
        co_return;
    }
    // A reference into the request's result. It stays valid across the signature wait below
    // because this routine holds the request until it ends.
    const std::string& body = request->Result().body;
    // A list cut short (no length sent, connection lost) must not replace the good one.
    if (std::string why; !updatetext::IsWholeVersionList(body, &why)) {
        engine::log::Error("files.txt error---:" + why);
        ++self->LinkResourceServerCount;
        Of(self).OnUpdateFailed();
        Of(self).breakUpdate = true;
        co_return;
    }
    // Signed updates: the list counts only with a valid signature, which is installed before it.
    if (const ReleaseCheck check(Of(self).m_options.releaseKeys); check.Signed()) {
        // Filled in by the awaited check and read after it. Shared ownership keeps it alive for
        // both routines.
        auto verdict = std::make_shared<ReleaseVerdict>();
        co_await ReleaseCheck::AcceptServerList(
            check, AppConst::m_kProductResRootUrl() + "files.txt.sig?v=" + updatetext::VersionStampNow(),
            body, AppConst::m_kUpdateDirectory, Util::DataPath(), verdict);
        if (!Current(self, gen))
            co_return;
        if (!verdict->accepted) {
            engine::log::Error("files.txt error---:" + verdict->reason);
            ++self->LinkResourceServerCount;
            Of(self).OnUpdateFailed();
            Of(self).breakUpdate = true;
            co_return;
        }
        engine::log::Info("files.txt: signed release " + std::to_string(verdict->release) + " accepted");
    }
    // Reset only here, after the completeness and signature checks, so a list that arrived but was
    // refused still counts as a failure.
    self->LinkResourceServerCount = 0;
    Of(self).AcceptVersionList(body);
}

void UpdateDriver::AcceptVersionList(const std::string& body) {
    std::string data = Util::DataPath();
    std::error_code ec;
    fs::create_directories(data, ec);
    // The list of a start with nothing new is the one in place: it is not written again.
    std::string current;
    // An unreadable or absent files.txt gives false, so the first list is written.
    const bool unchanged = engine::ReadWholeFile(data + "files.txt", current) && current == body;
    // Writing the list before its files are fetched loses nothing: FilterNeedUpdateFiles compares
    // the digests of the files themselves, so downloads cut off now are found again at the next
    // start. A failed write is logged and the pass goes on with the lines in memory.
    if (!unchanged && !engine::WriteFileReplacing(data + "files.txt", body))
        engine::log::Error("GameManager: cannot write " + data + "files.txt");
    versionFiles = updatetext::SplitRawLines(body);
}

engine::Routine UpdateDriver::readurlConfigInServer(Self self, std::uint64_t gen,
                                                    std::vector<std::string> lines) {
    for (;;) {
        if (!Current(self, gen))
            co_return;
        engine::log::Info("获取可用的更新域名");
        Of(self).SetStep("probe");
        // Only the success of this request matters, as proof that the host serves files; the body
        // is not read, and the lines come from the list accepted before.
        auto request = Request(AppConst::m_kDownLoadUrl() + "files.txt");
        engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
        co_await done;
        if (!Current(self, gen))
            co_return;
        if (Succeeded(request)) {
            // The update loops take m_pass as their number. The Current() test just above
            // guarantees that it still equals gen.
            Of(self).DownloadAndExcuteResourceConfigLua(lines);
            co_return;
        }
        engine::log::Error("probe error---:" + ErrorOf(request));
        // The same limit as for the URL configuration: with 3 hosts, a count of 4 gives up. The
        // application then starts with the files in place.
        if (static_cast<long long>(AppConst::_urllist.size()) < AppConst::RelDownURLReqCount) {
            Of(self).Getmanifest();
            Of(self).StartBootstrap();
            co_return;
        }
        AppConst::SwitchResourceDownURL();
    }
}

std::optional<binding::Values> UpdateDriver::CallScript(const std::string& dottedName) {
    std::optional<binding::Values> result;
    // The result stays unset if the call throws, which differs from an empty set of values
    // returned by the function. Callers test for both.
    Guarded(dottedName, [&] { result = Scripts().CallFunction(dottedName); });
    return result;
}

void UpdateDriver::StoreAllManifest(const binding::Values& values) {
    std::vector<std::string> list;
    for (const binding::Value& value : values) {
        std::string text = updatetext::Trim(value.AsString());
        engine::log::Info("resourceConfig:---" + text);
        // The move leaves text unspecified, so the log line has to come first.
        list.push_back(std::move(text));
    }
    if (auto* resources = m_owner.facade().GetManager<ResourceManager>(ManagerName::Resource))
        resources->m_AllManifest = std::move(list);
    else
        engine::log::Warning("GameManager: no \"ResourceManager\"; the bundle list is not stored");
}

void UpdateDriver::Getmanifest() {
    SetStep("manifest");
    Guarded("config/resourceConfig", [&] { Scripts().DoFile("config/resourceConfig"); });
    // The file is run first so that the function comes from its current text. After an error or an
    // empty result, the bundle list stored earlier stays.
    std::optional<binding::Values> values = CallScript("resourceConfig.AllManifest");
    if (values && !values->empty())
        StoreAllManifest(*values);
}

void UpdateDriver::StartBootstrap() {
    SetStep("bootstrap");
    // An error here is reported, and OnResourceInited runs all the same.
    Guarded("LuaManager.InitStart", [&] { Scripts().InitStart(); });
    OnResourceInited();
}

void UpdateDriver::OnResourceInited() {
    // An error anywhere in the bootstrap is an error of the scripts' start (hallhost exits with 3).
    ScriptStartPhase startPhase;
    ++m_bootstraps;
    engine::log::Info("Initialize OK!!!");
    // Each step has its own guard, so one broken script file does not keep the later steps from
    // running. The order matters: both files are loaded before Awake is called, and the network is
    // set up after it.
    Guarded("Logic/Network", [&] { Scripts().DoFile("Logic/Network"); });
    Guarded("Logic/GameManager", [&] { Scripts().DoFile("Logic/GameManager"); });
    LuaBehaviour::initialize = true;
    // The qualified name calls LuaBehaviour's own CallMethod, even if GameManager declares or
    // overrides one of that name.
    Guarded("GameManager.Awake",
            [&] { m_owner.LuaBehaviour::CallMethod("Awake", binding::Value::Object(m_owner.gameObject())); });
    Guarded("NetworkManager.OnInit", [&] { Scripts().InitNetwork(); });
    m_owner.CallMethod("OnInitOK");
    SetStep("scripts running");
}

void UpdateDriver::OnUpdateFailed() {
    // The body is two strings, a heading and a text, the same shape the extraction step sends with
    // this message.
    m_owner.facade().SendMessageCommand(
        NotiConst::UPDATE_FAILD,
        std::vector<std::string>{"OnUpdateFailed",
                                 "Can not Client Sever\xEF\xBC\x8CPleace Check Up You Network !"});
}

} // namespace hall
