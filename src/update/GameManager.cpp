/*
 * Ties the engine's component callbacks and outside callers to two owned parts: an UpdateDriver
 * that does the update work and an IGameScripts object that stands for the script world.
 * Construction builds the driver, then takes the script world from its options; Awake publishes
 * the instance and runs the creation steps; the per-frame step drains queued events, saves the log
 * and forwards the back key; destruction takes the script world down in a fixed order. Named
 * script calls pass through CallMethod, so an exception in one does not reach the caller.
 */
#include "update/GameManager.h"

#include "binding/Error.h"
#include "core/AppConst.h"
#include "core/ManagerName.h"
#include "core/Print.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/input/Input.h"
#include "script/timers/GameEvents.h"
#include "script/timers/ThreadManager.h"
#include "update/LuaGameScripts.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace hall {

namespace {

// Cuts text at each separator and keeps empty pieces: "host&&ipv4" is found at 4, gives "host",
// resumes at 6 and gives "ipv4". Text without the separator comes back as one piece, so the result
// has at least one element. The separator must not be empty, or pos would stop advancing.
std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = text.find(separator, pos);
        parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos)
            return parts;
        pos = next + separator.size();
    }
}

} // namespace

GameManager::GameManager() : GameManager(UpdateOptions{}) {}

// The driver must exist before the two reference members bind to its fields, which the declaration
// order in the class ensures. Since options is moved into the driver, the body reads the script
// factory back through Options().
GameManager::GameManager(UpdateOptions options)
    : m_update(std::make_unique<UpdateDriver>(*this, std::move(options))), breakUpdate(m_update->breakUpdate),
      versionFiles(m_update->versionFiles) {
    const auto& scripts = m_update->Options().scripts;
    // A factory that returns null is allowed here: SetScripts replaces it with NoGameScripts.
    SetScripts(scripts ? scripts() : std::make_shared<LuaGameScripts>());
}

GameManager::~GameManager() = default;

// The returned step holds its own copies of name and options, so it can run long after this call.
// Running it again is harmless, as an existing manager of that name ends it early.
StartupPlan::ManagerStep GameManagerStep(std::string name, UpdateOptions options) {
    return {name, [name, options](Facade& facade) {
                if (facade.GetManager<GameManager>(name))
                    return;
                engine::GameObject* host = facade.AppGameManager();
                // Without the host object there is nothing to attach the component to, so start-up
                // stops with an exception instead of going on without this manager.
                if (!host)
                    throw std::logic_error("AddManager('" + name + "'): no \"GameManager\" object");
                facade.AddManager(name, host->AddComponent<GameManager>(options));
            }};
}

void GameManager::Awake() {
    // Published before the creation steps, so code they run can already reach this object through
    // instance().
    s_instance = engine::Handle<GameManager>(this);
    m_update->InstallDownloadHandler();
    m_update->RunCreation();
    LuaBehaviour::Awake(); // after the update's steps: the script object's own creation
}

void GameManager::Start() {
    LuaBehaviour::Start(); // "Start" through the gate (closed until the bootstrap)
}

void GameManager::AddEvent(std::string _event, std::any data) {
    GameEvents::Add(std::move(_event), std::move(data));
}

void GameManager::Update() {
    RunFrameServices();
}

void GameManager::RunFrameServices() {
    // Queued events go out before the back key is looked at, so handlers for them have run by the
    // time "Quit" is called.
    GameEvents::Drain();
    // Guarded, so a failing log write cannot keep the back key below from being handled in that
    // frame.
    if (AppConst::isSaveLog)
        UpdateDriver::Guarded("Print.SaveLog", [] { Print::SaveLog(); });
    if (engine::Application::Platform() == engine::RuntimePlatform::Android &&
        engine::Input::GetKeyDown(engine::KeyCode::Escape))
        CallMethod("Quit");
}

void GameManager::OnApplicationFocus(bool hasFocus) {
    CallMethod(hasFocus ? "OnBackGame" : "OnStopGame");
}

void GameManager::GameQuit() {
    CallMethod("GameQuit");
}

void GameManager::SetActiovPlay(bool bl) {
    CallMethod("SetActiovPlay", {binding::Value(bl)});
}

void GameManager::SetSignPlay(bool bl) {
    CallMethod("SetSignPlay", {binding::Value(bl)});
}

void GameManager::GameScenIntEnd() {
    CallMethod("GameScenIntEnd");
}

// Builds the "HOST&&FAMILY" form that getIPType takes apart; for "host" the answer is
// "host&&ipv4".
std::string GameManager::GetIPv6(const std::string& mHost, const std::string& /*mPort*/) {
    return mHost + "&&ipv4";
}

// The overridable source of the answer: a subclass may return "HOST&&ipv6", or an empty text to
// leave the IPv4 default in place.
std::string GameManager::AskIPv6(const std::string& host, const std::string& port) const {
    return GetIPv6(host, port);
}

void GameManager::getIPType(const std::string& serverIp, const std::string& serverPorts,
                            std::string& newServerIp, AddressFamily& mIPType) const {
    // Both outputs get the IPv4 fallback first, so the early return on an empty answer still
    // leaves them valid.
    mIPType = AddressFamily::InterNetwork;
    newServerIp = serverIp;
    try {
        std::string s = AskIPv6(serverIp, serverPorts);
        if (s.empty())
            return;
        std::vector<std::string> parts = SplitAt(s, "&&");
        // "host&&ipv6" splits into "host" and "ipv6" and switches both outputs. The built-in
        // answer "host&&ipv4" fails the second test and keeps the fallback, as does an answer
        // without "&&", which has one part.
        if (parts.size() >= 2 && parts[1] == "ipv6") {
            newServerIp = parts[0];
            mIPType = AddressFamily::InterNetworkV6;
        }
    } catch (const std::exception& error) {
        engine::log::Error(std::string("GetIPv6 error:") + error.what());
        // Set again because the failure may have come after newServerIp was already being changed.
        newServerIp = serverIp;
        mIPType = AddressFamily::InterNetwork;
    }
}

// Keeps m_scripts non-null, which Scripts() and OnDestroy rely on when they dereference it without
// a check.
void GameManager::SetScripts(std::shared_ptr<IGameScripts> scripts) {
    m_scripts = scripts ? std::move(scripts) : std::make_shared<NoGameScripts>();
}

// The guard's label carries the function name, so a failing "Quit" is reported as
// "GameManager.Quit". The span only views args, which therefore has to stay alive until the
// behaviour's call returns.
void GameManager::CallMethod(const std::string& function, const std::vector<binding::Value>& args) {
    // The behaviour's call logs a script error itself; anything else (a value that cannot be handed
    // to the scripts) must not reach the caller either.
    UpdateDriver::Guarded("GameManager." + function, [&] {
        LuaBehaviour::CallMethod(function, std::span<const binding::Value>(args.data(), args.size()));
    });
}

// The order matters: the network goes first, and the runtime closes last because the behaviour's
// destruction still calls into the scripts. The guards around the first and last steps let the
// teardown go on when one of them throws.
void GameManager::OnDestroy() {
    UpdateDriver::Guarded("NetworkManager.Unload", [this] { m_scripts->UnloadNetwork(); });
    // The behaviour's destruction: its bound functions released, then the script's "OnDestroy".
    LuaBehaviour::OnDestroy();
    UpdateDriver::Guarded("LuaManager.Close", [this] { m_scripts->CloseRuntime(); });
    engine::log::Info("~GameManager was destroyed");
    // SetInstance may have pointed the handle at another manager, which must stay published when
    // this one goes.
    if (s_instance.Get() == this)
        s_instance.Reset();
}

void GameManager::CheckExtractResource() {
    m_update->CheckExtractResource();
}
void GameManager::OnUpdateResource(engine::Component* runner) {
    m_update->OnUpdateResource(runner);
}
void GameManager::OnResourceInited() {
    m_update->OnResourceInited();
}
void GameManager::OnUpdateFailed(const std::string& /*file*/) {
    m_update->OnUpdateFailed();
}
GameManager::DownloadList GameManager::FilterNeedUpdateFiles(const std::vector<std::string>& entries,
                                                             bool isLua) {
    return m_update->FilterNeedUpdateFiles(entries, isLua);
}
void GameManager::DownloadAndExcuteResourceConfigLua(const std::vector<std::string>& in_VersionFiles) {
    m_update->DownloadAndExcuteResourceConfigLua(in_VersionFiles);
}
void GameManager::Updatess(const std::vector<std::string>& luaFilesList) {
    m_update->Updatess(luaFilesList);
}
engine::RoutineId GameManager::UpdateResource(DownloadList list, DoneFunc func) {
    return m_update->UpdateResource(std::move(list), std::move(func));
}
void GameManager::BeginDownload(const std::string& url, const std::string& file) {
    m_update->BeginDownload(url, file);
}
bool GameManager::IsDownOK(const std::string& file) const {
    return m_update->IsDownOK(file);
}
void GameManager::OnThreadCompleted(const NotiData& data) {
    m_update->OnThreadCompleted(data);
}
void GameManager::OnCheckUpdateFileLists(const std::vector<std::string>& filelist,
                                         std::function<void(const DownloadList&)> func) {
    m_update->OnCheckUpdateFileLists(filelist, std::move(func));
}
void GameManager::OnUpdateFileLists(const std::vector<std::string>& filelist,
                                    std::function<void(bool)> func) {
    m_update->OnUpdateFileLists(filelist, std::move(func));
}

// Repacks the driver's list into the pair type of the IGameResourceUpdates interface, keeping its
// order. The callback is captured by value so it does not depend on this call's parameters, and an
// empty one is skipped.
void GameManager::CheckGameResources(const std::vector<std::string>& files,
                                     std::function<void(const DownloadPairs&)> done) {
    OnCheckUpdateFileLists(files, [done](const DownloadList& list) {
        DownloadPairs pairs;
        for (const DownloadPair& pair : list)
            pairs.emplace_back(pair.url, pair.local);
        if (done)
            done(pairs);
    });
}

void GameManager::UpdateGameResources(const std::vector<std::string>& files,
                                      std::function<void(bool)> report) {
    OnUpdateFileLists(files, std::move(report));
}

} // namespace hall
