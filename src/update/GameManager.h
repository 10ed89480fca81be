#pragma once
// GameManager's run-time services: the main-thread event queue drained every frame, the log flush,
// the back key, focus changes and forwarding calls into the scripts, the address-family answer for
// socket clients, and the shutdown of the script world at destruction.
//
// The update itself is UpdateDriver's, which this component owns and forwards to; its options are
// given at construction (the start-up plan's step, GameManagerStep).

#include "binding/Value.h"
#include "core/Base.h"
#include "core/NotiData.h"
#include "core/StartupPlan.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "script/behaviour/LuaBehaviour.h"
#include "scriptnet/GameResourceUpdates.h"
#include "update/GameScripts.h"
#include "update/UpdateDriver.h"
#include "update/UpdateOptions.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hall {

/// Address families as the scripts see them (the socket code maps them to the system's constants).
enum class AddressFamily : int { InterNetwork = 2, InterNetworkV6 = 23 };

/// The manager "GameManager", the host's per-frame hub and the script object "GameManager": its
/// script calls go through the behaviour's gate; the update's script world is an IGameScripts.
class GameManager : public LuaBehaviour, public IGameResourceUpdates {
    // Declared first: the pass's fields below refer into it.
    std::unique_ptr<UpdateDriver> m_update;

public:
    GameManager();
    explicit GameManager(UpdateOptions options);
    ~GameManager() override;

    /// The one instance: set at creation, cleared at destruction (reads null once it is gone).
    static GameManager* instance() { return s_instance.Get(); }
    /// Scripts may point it elsewhere; it stays a weak handle, so a destroyed target still reads null.
    static void SetInstance(GameManager* gm) { s_instance = engine::Handle<GameManager>(gm); }

    /// Queues (name, data) for the main thread; sent as a facade message in the next per-frame step.
    /// Any thread, also scripts.
    static void AddEvent(std::string _event, std::any data);

    void GameQuit();
    void SetActiovPlay(bool bl);
    void SetSignPlay(bool bl);
    void GameScenIntEnd();

    /// mHost + "&&ipv4": the host does no IPv6 detection; the port is not used.
    static std::string GetIPv6(const std::string& mHost, const std::string& mPort);
    /// IPv4 with serverIp unless the IPv6 answer is "HOST&&ipv6" (then HOST and IPv6).
    void getIPType(const std::string& serverIp, const std::string& serverPorts, std::string& newServerIp,
                   AddressFamily& mIPType) const;

    /// Replaces the script world (null: none).
    void SetScripts(std::shared_ptr<IGameScripts> scripts);
    IGameScripts& Scripts() { return *m_scripts; }

    /// Calls <module>.<function> ("GameManager" on the host object) through the behaviour's gate;
    /// dropped while it is closed. A script error is logged and the caller goes on.
    void CallMethod(const std::string& function, const std::vector<binding::Value>& args = {});

    // --- the update (UpdateDriver), under the names scripts and other managers use ---
    /// The entry of the update: extraction when the data directory is incomplete, then the
    /// configuration steps and a pass.
    void CheckExtractResource();
    /// Starts one update pass run by `runner` (this component when null). A new pass supersedes
    /// earlier ones: their routines end at their next wait point.
    void OnUpdateResource(engine::Component* runner = nullptr);
    /// The script bootstrap: script files, the gate, GameManager.Awake, Network.Start, OnInitOK.
    void OnResourceInited();
    /// Sends "UpdateFaild" with the resource-server failure text; the argument is not used.
    void OnUpdateFailed(const std::string& file = {});

    /// Consecutive failed resource-server requests (product configuration, version list).
    int LinkResourceServerCount = 0;
    /// The current pass's state, kept by the driver.
    bool& breakUpdate;
    std::optional<std::vector<std::string>>& versionFiles;

    using DownloadPair = UpdateDriver::DownloadPair;
    using DownloadList = UpdateDriver::DownloadList;
    using DoneFunc = UpdateDriver::DoneFunc;

    static std::string path_inPack() { return UpdateDriver::path_inPack(); }
    static std::string path_inPrisist() { return UpdateDriver::path_inPrisist(); }
    /// The entries missing or different on the device; unsafe paths are refused with an error line.
    DownloadList FilterNeedUpdateFiles(const std::vector<std::string>& remoteFilePathWithMD5_Array,
                                       bool isLua);
    /// The start-up list update: the script configuration first, then Updatess.
    void DownloadAndExcuteResourceConfigLua(const std::vector<std::string>& in_VersionFiles);
    void Updatess(const std::vector<std::string>& luaFilesList);
    /// Downloads the list; `func` gets the empty text when done.
    engine::RoutineId UpdateResource(DownloadList list, DoneFunc func);
    void BeginDownload(const std::string& url, const std::string& file);
    bool IsDownOK(const std::string& file) const;
    /// The worker's completion callback (reporting thread).
    void OnThreadCompleted(const NotiData& data);
    /// Scripts: the download list of `filelist` to `func` (nothing downloaded).
    void OnCheckUpdateFileLists(const std::vector<std::string>& filelist,
                                std::function<void(const DownloadList&)> func);
    /// Scripts: downloads what `filelist` needs; `func(false)` at the start, `func(true)` at the end.
    void OnUpdateFileLists(const std::vector<std::string>& filelist, std::function<void(bool)> func);
    /// The two above as NetworkManager.OnCheckDownLoad and OnDownLoad reach them.
    void CheckGameResources(const std::vector<std::string>& files,
                            std::function<void(const DownloadPairs&)> done) override;
    void UpdateGameResources(const std::vector<std::string>& files,
                             std::function<void(bool)> report) override;

    // --- observation ---
    UpdateDriver& Driver() { return *m_update; }
    const UpdateDriver& Driver() const { return *m_update; }
    /// Bootstrap runs so far.
    int BootstrapCount() const { return m_update->BootstrapCount(); }
    /// The update pass counter (0 before the first pass).
    std::uint64_t PassCount() const { return m_update->PassCount(); }
    /// The step now running, for diagnostics ("Extraction", "URL configuration", ...).
    const std::string& Step() const { return m_update->Step(); }
    /// Why the update stopped for good without a failure box and without starting the scripts (the
    /// first run could not extract its packaged files); empty while it goes on.
    const std::string& StoppedReason() const { return m_update->StoppedReason(); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnDestroy() override;

    /// The per-frame step: event queue, log flush, back key.
    void RunFrameServices();
    /// The answer getIPType parses; GetIPv6 unless a platform knows better.
    virtual std::string AskIPv6(const std::string& host, const std::string& port) const;

private:
    static inline engine::Handle<GameManager> s_instance;
    std::shared_ptr<IGameScripts> m_scripts;
};

/// The start-up step that adds GameManager under `name` with these options.
StartupPlan::ManagerStep GameManagerStep(std::string name, UpdateOptions options);

} // namespace hall
