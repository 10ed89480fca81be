#pragma once
// GameManager's run-time services: the main-thread event queue drained every frame, the log flush,
// the back key, focus changes and forwarding calls into the scripts, the address-family answer for
// socket clients, and the shutdown of the script world at destruction.
//
// The update driver (creation, check, configuration steps, passes, bootstrap) lives in
// GameManagerUpdate.cpp, the file-level work (extraction, comparison, download loops) in
// GameManagerFiles.cpp.

#include "binding/Value.h"
#include "core/Base.h"
#include "core/NotiData.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "script/behaviour/LuaBehaviour.h"
#include "scriptnet/GameResourceUpdates.h"
#include "update/GameScripts.h"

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

class DigestIndex;
struct DownloadBatch;

/// Address families as the scripts see them (the socket code maps them to the system's constants).
enum class AddressFamily : int { InterNetwork = 2, InterNetworkV6 = 23 };

/// The manager "GameManager", the host's per-frame hub and the script object "GameManager": its
/// script calls go through the behaviour's gate; the update's script world is an IGameScripts.
class GameManager : public LuaBehaviour, public IGameResourceUpdates {
public:
    GameManager();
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

    // --- the update driver ---
    /// The script world new instances start with (tests give their own; default: LuaGameScripts).
    static void SetScriptsFactory(std::function<std::shared_ptr<IGameScripts>()> factory);
    /// Whether creation runs the update (tests of the run-time services turn it off). Default on.
    static void SetUpdateOnCreate(bool run);
    /// The frame rate creation sets (60; the host gives its configured rate instead).
    static void SetFrameRateOnCreate(int fps);
    /// Files downloaded at once by the handler creation installs (1: one after the other).
    static void SetDownloadLanes(int lanes);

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
    bool breakUpdate = false;
    /// Lines of the version list of the current pass (null before its download).
    std::optional<std::vector<std::string>> versionFiles;

    // --- files (extraction, comparison, download loops) ---
    /// One download: the source URL and the local path.
    struct DownloadPair {
        std::string url;
        std::string local;
        friend bool operator==(const DownloadPair&, const DownloadPair&) = default;
    };
    using DownloadList = std::vector<DownloadPair>;
    using DoneFunc = std::function<void(const std::any&)>;

    static std::string path_inPack();
    static std::string path_inPrisist();
    /// The entries missing or different on the device; unsafe paths are refused with an error line.
    DownloadList FilterNeedUpdateFiles(const std::vector<std::string>& remoteFilePathWithMD5_Array,
                                       bool isLua);
    /// The start-up list update: the script configuration first, then Updatess.
    void DownloadAndExcuteResourceConfigLua(const std::vector<std::string>& in_VersionFiles);
    void Updatess(const std::vector<std::string>& luaFilesList);
    /// Downloads the list one file after the other; `func` gets the empty text when done.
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
    /// Bootstrap runs so far.
    int BootstrapCount() const { return m_bootstraps; }
    /// The update pass counter (0 before the first pass).
    std::uint64_t PassCount() const { return m_pass; }
    /// The step now running, for diagnostics ("Extraction", "URL configuration", ...).
    const std::string& Step() const { return m_step; }
    /// Why the update stopped for good without a failure box and without starting the scripts (the
    /// first run could not extract its packaged files); empty while it goes on.
    const std::string& StoppedReason() const { return m_stoppedReason; }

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
    /// Connects the download handler to the worker ("ThreadManager") if it has none yet.
    void InstallDownloadHandler();
    /// The update driver's creation steps (after the instance is set).
    void RunCreation();

private:
    using Self = engine::Handle<GameManager>;
    /// Completed downloads of one running loop; the worker's callback adds to every live one and
    /// wakes the frame loop when the last awaited file is in.
    struct LoopFiles {
        std::set<std::string> done;
        std::multiset<std::string> awaited;
    };
    /// Shared with the worker's callback, which may outlive this component.
    struct DownloadBook {
        mutable std::mutex lock;
        std::vector<std::string> downloadFiles;
        std::vector<std::weak_ptr<LoopFiles>> loops;
    };

    /// True while the routine's owner lives and, for a pass routine (gen > 0), no later pass began.
    static bool Current(const Self& self, std::uint64_t gen);
    void SetStep(std::string step);
    void Guarded(const std::string& what, const std::function<void()>& fn);

    static engine::Routine OnExtractResource(Self self);
    static engine::Routine readurlConfigInServer1(Self self);
    static engine::Routine readPortConfigInServer(Self self);
    static engine::Routine Pass(Self self, std::uint64_t gen);
    static engine::Routine readProductConfigInServer(Self self, std::uint64_t gen);
    static engine::Routine downloadVersionFiles2Local(Self self, std::uint64_t gen);
    static engine::Routine readurlConfigInServer(Self self, std::uint64_t gen,
                                                 std::vector<std::string> lines);
    static engine::Routine DownloadLoop(Self self, std::uint64_t gen, DownloadList list, DoneFunc func);
    static engine::Routine WaitEndOfFrame();
    static void RecordCompletion(DownloadBook& book, const NotiData& data);
    /// Queues a whole list to the worker as one job.
    void BeginBatch(std::shared_ptr<DownloadBatch> batch);
    /// The digest index of the data directory (loaded on first use, again when the directory moves).
    DigestIndex& Digests();
    /// After a loop: syncs each folder that received files, records their digests, saves the index.
    void SettleDownloads(const DownloadList& list);
    void Getmanifest();
    /// Stores script values as the bundle manager's list of all bundles.
    void StoreAllManifest(const binding::Values& values);
    /// Runs a script function with no arguments; a script error is logged and reads as nothing.
    std::optional<binding::Values> CallScript(const std::string& dottedName);
    void StartBootstrap();

    static inline engine::Handle<GameManager> s_instance;
    std::shared_ptr<IGameScripts> m_scripts;
    std::shared_ptr<DownloadBook> m_book = std::make_shared<DownloadBook>();
    std::shared_ptr<DigestIndex> m_digests;
    std::uint64_t m_pass = 0;
    int m_bootstraps = 0;
    std::string m_step;
    std::string m_stoppedReason;
};

} // namespace hall
