#pragma once
// The update driver: brings the application from its packaged files to running scripts. The sequence
// (creation, check, URL, port and product configuration, passes, version list, probe, manifest,
// bootstrap) is in UpdateDriver.cpp; the file-level work (first-run extraction, version-list
// comparison, start-up list update, download loops) in UpdateFiles.cpp. GameManager owns one and keeps
// the script-facing names; every routine runs on GameManager and ends when it is gone.

#include "binding/Value.h"
#include "core/NotiData.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "update/UpdateOptions.h"

#include <any>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Component;
}

namespace hall {

class DigestIndex;
class GameManager;
class IGameScripts;
struct DownloadBatch;

class UpdateDriver {
public:
    /// Runs one step into scripts or a forwarding step; a script error is reported with its
    /// traceback (the application's handler sees it), anything else logged, and the caller goes on.
    static void Guarded(const std::string& what, const std::function<void()>& fn);

    /// One download: the source URL and the local path.
    struct DownloadPair {
        std::string url;
        std::string local;
        friend bool operator==(const DownloadPair&, const DownloadPair&) = default;
    };
    using DownloadList = std::vector<DownloadPair>;
    using DoneFunc = std::function<void(const std::any&)>;

    UpdateDriver(GameManager& owner, UpdateOptions options);
    ~UpdateDriver();
    UpdateDriver(const UpdateDriver&) = delete;
    UpdateDriver& operator=(const UpdateDriver&) = delete;

    const UpdateOptions& Options() const { return m_options; }

    /// Connects the download handler to the worker ("ThreadManager") if it has none yet.
    void InstallDownloadHandler();
    /// The creation steps (after the owner's instance is set); nothing when the options say so.
    void RunCreation();
    void CheckExtractResource();
    void OnUpdateResource(engine::Component* runner = nullptr);
    void OnResourceInited();
    void OnUpdateFailed();

    static std::string path_inPack();
    static std::string path_inPrisist();
    DownloadList FilterNeedUpdateFiles(const std::vector<std::string>& remoteFilePathWithMD5_Array,
                                       bool isLua);
    void DownloadAndExcuteResourceConfigLua(const std::vector<std::string>& in_VersionFiles);
    void Updatess(const std::vector<std::string>& luaFilesList);
    engine::RoutineId UpdateResource(DownloadList list, DoneFunc func);
    void BeginDownload(const std::string& url, const std::string& file);
    bool IsDownOK(const std::string& file) const;
    void OnThreadCompleted(const NotiData& data);
    void OnCheckUpdateFileLists(const std::vector<std::string>& filelist,
                                std::function<void(const DownloadList&)> func);
    void OnUpdateFileLists(const std::vector<std::string>& filelist, std::function<void(bool)> func);

    /// The pass's state: set when it must stop; the lines of its version list (null before).
    bool breakUpdate = false;
    std::optional<std::vector<std::string>> versionFiles;

    int BootstrapCount() const { return m_bootstraps; }
    std::uint64_t PassCount() const { return m_pass; }
    const std::string& Step() const { return m_step; }
    const std::string& StoppedReason() const { return m_stoppedReason; }

private:
    using Self = engine::Handle<GameManager>;
    /// Completed downloads of one running loop; the worker's callback adds to every live one and
    /// wakes the frame loop when the last awaited file is in.
    struct LoopFiles {
        std::set<std::string> done;
        std::multiset<std::string> awaited;
    };
    /// Shared with the worker's callback, which may outlive the driver.
    struct DownloadBook {
        mutable std::mutex lock;
        std::vector<std::string> downloadFiles;
        std::vector<std::weak_ptr<LoopFiles>> loops;
    };

    static UpdateDriver& Of(const Self& self);
    /// True while the routine's owner lives and, for a pass routine (gen > 0), no later pass began.
    static bool Current(const Self& self, std::uint64_t gen);
    Self Owner();
    IGameScripts& Scripts();
    void SetStep(std::string step);

    static engine::Routine OnExtractResource(Self self);
    static engine::Routine readurlConfigInServer1(Self self);
    static engine::Routine readPortConfigInServer(Self self);
    static engine::Routine Pass(Self self, std::uint64_t gen);
    static engine::Routine readProductConfigInServer(Self self, std::uint64_t gen);
    static engine::Routine downloadVersionFiles2Local(Self self, std::uint64_t gen);
    static engine::Routine readurlConfigInServer(Self self, std::uint64_t gen,
                                                 std::vector<std::string> lines);
    static engine::Routine DownloadLoop(Self self, std::uint64_t gen, DownloadList list, DoneFunc func);
    static void RecordCompletion(DownloadBook& book, const NotiData& data);
    /// Takes a received version list that passed its checks: written in place of the old one and
    /// split into the pass's lines.
    void AcceptVersionList(const std::string& body);
    /// Queues a whole list to the worker as one job.
    void BeginBatch(std::shared_ptr<DownloadBatch> batch);
    /// The digest index of the data directory (loaded on first use, again when the directory moves).
    DigestIndex& Digests();
    /// Starts reading the index of `folder` on a thread of its own, for the first Digests() to take.
    void PreloadDigests(const std::string& folder);
    /// After a loop: syncs each folder that received files, records their digests, saves the index.
    void SettleDownloads(const DownloadList& list);
    void Getmanifest();
    /// Stores script values as the bundle manager's list of all bundles.
    void StoreAllManifest(const binding::Values& values);
    /// Runs a script function with no arguments; a script error is logged and reads as nothing.
    std::optional<binding::Values> CallScript(const std::string& dottedName);
    void StartBootstrap();

    GameManager& m_owner;
    UpdateOptions m_options;
    std::shared_ptr<DownloadBook> m_book = std::make_shared<DownloadBook>();
    std::shared_ptr<DigestIndex> m_digests;
    std::future<std::shared_ptr<DigestIndex>> m_digestsLoading;
    std::uint64_t m_pass = 0;
    int m_bootstraps = 0;
    std::string m_step;
    std::string m_stoppedReason;
};

} // namespace hall
