// The file-level work of the update: first-run extraction, the version-list comparison, the start-up
// list update and the download loops that fetch one file after the other through the worker.

#include "core/AppConst.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FrameWake.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"
#include "script/timers/GameEvents.h"
#include "script/timers/ThreadManager.h"
#include "update/DigestIndex.h"
#include "update/DownloadHandler.h"
#include "update/DownloadQueue.h"
#include "update/GameManager.h"
#include "update/ParallelFor.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateDriver.h"
#include "update/UpdateText.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hall {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtractingList = "files.txt.extracting";
// From this many entries on, a list's stats run on kStatThreads threads: each costs 2-3 us of
// system call here, 5 ms on the main thread for a list of 2,000 files.
constexpr std::size_t kParallelStatMinimum = 64;
constexpr std::size_t kStatThreads = 8;

bool IsAndroid() {
    return engine::Application::Platform() == engine::RuntimePlatform::Android;
}

/// The data directory is wiped only when it is clearly ours: a plain, single folder name.
bool SafeAppFolder() {
    std::string name = AppConst::AppName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return !name.empty() && name != "." && name.find_first_of("/\\:") == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool ReadWhole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

/// A version-list path the host may join to the data directory; refused ones are logged. `cache`
/// spares the folder checks of a whole list.
bool SafeEntryPath(const std::string& path, engine::WritableCache* cache = nullptr) {
    if (engine::ResolveWritableInside(Util::DataPath(), path, cache))
        return true;
    engine::log::Error("GameManager: refused the unsafe version-list path \"" + path + "\"");
    return false;
}

void Send(const char* name, std::any body = {}) {
    AppFacade::Instance().SendMessageCommand(name, std::move(body));
}

std::shared_ptr<engine::WebRequest> Fetch(const std::string& url) {
    engine::Engine* e = engine::Engine::Current();
    return e ? e->Web().Get(url) : nullptr;
}

} // namespace

std::string UpdateDriver::path_inPack() {
    return Util::AppContentPath();
}
std::string UpdateDriver::path_inPrisist() {
    return Util::DataPath();
}

engine::Routine UpdateDriver::OnExtractResource(Self self) {
    Of(self).SetStep("extraction");
    std::string data = Util::DataPath();
    std::string pack = Util::AppContentPath();
    std::error_code ec;
    if (!SafeAppFolder()) {
        engine::log::Error("GameManager: the application name \"" + AppConst::AppName +
                           "\" is not a single folder name; the data directory is not replaced");
        Send(NotiConst::UPDATE_FAILD,
             std::vector<std::string>{"Unpacking failed", "Please check whether the file exists"});
        co_return;
    }
    fs::remove_all(data, ec);
    fs::create_directories(data, ec);
    if (ec) {
        Of(self).m_stoppedReason = "cannot create " + data + ": " + ec.message();
        engine::log::Error("GameManager: " + Of(self).m_stoppedReason);
        co_return;
    }
    // The list is complete only once every file is in place: a killed extraction runs again.
    fs::path listing = fs::path(data) / kExtractingList;
    if (IsAndroid()) {
        auto request = Fetch(pack + "files.txt");
        engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
        co_await done;
        if (!Current(self, 0))
            co_return;
        if (request && request->Succeeded())
            WriteWhole(listing, request->Result().body);
        co_await engine::NextFrame{};
        co_await engine::EndOfFrame{};
    } else {
        fs::copy_file(pack + "files.txt", listing, fs::copy_options::overwrite_existing, ec);
        co_await engine::EndOfFrame{};
    }
    if (!Current(self, 0))
        co_return;
    std::string text;
    if (!ReadWhole(listing, text)) {
        Of(self).m_stoppedReason = "cannot read the packaged list " + pack + "files.txt";
        engine::log::Error("GameManager: " + Of(self).m_stoppedReason);
        co_return;
    }
    // Signed updates: a first run starts only from a packaged list signed by a trusted key.
    auto packaged = std::make_shared<ReleaseVerdict>();
    if (const ReleaseCheck check(Of(self).m_options.releaseKeys); check.Signed()) {
        co_await ReleaseCheck::AcceptPackagedList(check, pack + "files.txt.sig", IsAndroid(), text, packaged);
        if (!Current(self, 0))
            co_return;
        if (!packaged->accepted) {
            Of(self).m_stoppedReason = "the packaged files.txt is refused: " + packaged->reason;
            engine::log::Error("GameManager: " + Of(self).m_stoppedReason);
            Send(NotiConst::UPDATE_FAILD, std::vector<std::string>{"Unpacking failed", packaged->reason});
            co_return;
        }
    }
    std::vector<std::string> lines = updatetext::SplitListLines(text);
    const int n = static_cast<int>(lines.size());
    for (int k = 1; k <= n; ++k) {
        std::string path = updatetext::SplitFields(lines[k - 1])[0];
        Send(NotiConst::UPDATE_MESSAGE, std::string("jiebao") + path);
        Send(NotiConst::UPDATE_EXTRACT, std::pair<int, int>(n, k));
        if (!SafeEntryPath(path))
            continue;
        fs::path target = fs::path(data) / path;
        fs::create_directories(target.parent_path(), ec);
        if (IsAndroid()) {
            auto request = Fetch(pack + path);
            engine::WaitUntil done{[request] { return !request || request->IsDone(); }};
            co_await done;
            if (!Current(self, 0))
                co_return;
            if (request && request->Succeeded())
                WriteWhole(target, request->Result().body);
            co_await engine::NextFrame{};
        } else {
            fs::remove(target, ec);
            if (!fs::is_regular_file(pack + path, ec)) {
                engine::log::Error("GameManager: the packaged file " + pack + path + " is missing");
                Send(NotiConst::UPDATE_FAILD,
                     std::vector<std::string>{"Unpacking failed", "Please check whether the file exists"});
                co_return;
            }
            fs::copy_file(pack + path, target, fs::copy_options::overwrite_existing, ec);
            if (ec)
                engine::log::Error("GameManager: cannot copy " + path + ": " + ec.message());
        }
        co_await engine::EndOfFrame{};
        if (!Current(self, 0))
            co_return;
    }
    if (!packaged->signatureText.empty() && !ReleaseCheck::Install(data, packaged->signatureText))
        engine::log::Error("GameManager: cannot store files.txt.sig in " + data);
    fs::rename(listing, fs::path(data) / "files.txt", ec);
    if (ec)
        engine::log::Error("GameManager: cannot put files.txt in place: " + ec.message());
    Send(NotiConst::UPDATE_MESSAGE, std::string("Loading"));
    co_await engine::WaitForSeconds{0.1};
    if (!Current(self, 0))
        co_return;
    self->StartRoutine(readurlConfigInServer1(self));
}

UpdateDriver::DownloadList UpdateDriver::FilterNeedUpdateFiles(const std::vector<std::string>& entries,
                                                               bool isLua) {
    struct Candidate {
        std::string_view path;   // field 0 as written (the URL's part)
        std::string_view digest; // field 1 as written (the "?v=" value)
        std::string local;
        bool refused = false; // an unsafe path, logged in list order below
        bool present = false;
        struct stat st {};
    };
    std::vector<Candidate> candidates;
    candidates.reserve(entries.size());
    const std::string data = Util::DataPath();
    const std::string pack = path_inPack();
    engine::WritableCache folders;
    std::map<std::string, bool, std::less<>>
        safeFolders;        // folder below the data directory -> no link leads out
    std::string lastFolder; // lists run folder by folder
    bool lastSafe = false;
    // A current file costs one lstat: its folder is checked once for the whole list, and the file's
    // own link check and its digest-index stamp come from that one call.
    auto safeFolder = [&](std::string_view path) {
        std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return true;
        std::string_view folder = path.substr(0, slash);
        if (!lastFolder.empty() && folder == lastFolder)
            return lastSafe;
        auto known = safeFolders.find(folder);
        if (known == safeFolders.end())
            known = safeFolders
                        .emplace(std::string(folder),
                                 engine::ResolveWritableInside(data, folder, &folders).has_value())
                        .first;
        lastFolder = known->first;
        lastSafe = known->second;
        return lastSafe;
    };
    for (const std::string& line : entries) {
        std::optional<updatetext::EntryFields> fields = updatetext::ParseEntryFields(line);
        if (!fields)
            continue;
        if (isLua && fields->path.rfind("lua", 0) != 0)
            continue;
        Candidate& c = candidates.emplace_back();
        c.path = fields->path;
        c.digest = fields->digest;
        const std::string_view path = updatetext::TrimmedView(c.path);
        c.refused = !engine::IsPlainRelativePath(path) || !safeFolder(path);
        if (!c.refused) {
            c.local.reserve(data.size() + c.path.size());
            c.local.append(data).append(c.path);
            if (std::string_view trimmed = updatetext::TrimmedView(c.local); trimmed.size() != c.local.size())
                c.local = std::string(trimmed);
        }
    }
    // The stats are system calls and nothing else: on a long list they run on a few threads.
    auto statOne = [&candidates](std::size_t i) {
        Candidate& c = candidates[i];
        if (!c.refused)
            c.present = ::lstat(c.local.c_str(), &c.st) == 0;
    };
    if (candidates.size() >= kParallelStatMinimum)
        ParallelFor(candidates.size(), kStatThreads, statOne);
    else
        for (std::size_t i = 0; i < candidates.size(); ++i)
            statOne(i);
    // In list order again: refusals are logged, folders created, stamps taken.
    std::vector<std::size_t> kept;
    std::vector<std::string> toCheck;
    std::vector<std::optional<DigestIndex::Stamp>> stamps;
    std::vector<bool> need(candidates.size(), false);
    kept.reserve(candidates.size());
    toCheck.reserve(candidates.size());
    stamps.reserve(candidates.size());
    std::set<std::string, std::less<>> created;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Candidate& c = candidates[i];
        if (c.refused) {
            SafeEntryPath(std::string(updatetext::TrimmedView(c.path)), &folders); // logged
            continue;
        }
        if (c.present && S_ISLNK(c.st.st_mode)) {
            if (!SafeEntryPath(std::string(updatetext::TrimmedView(c.path)), &folders))
                continue;
            c.present = ::stat(c.local.c_str(), &c.st) == 0;
        }
        std::error_code ec;
        if (std::size_t slash = c.local.rfind('/'); slash != std::string::npos) {
            std::string_view folder = std::string_view(c.local).substr(0, slash);
            if (created.find(folder) == created.end()) {
                created.emplace(folder);
                fs::create_directories(fs::path(folder), ec);
            }
        }
        kept.push_back(i);
        if (c.present) {
            toCheck.push_back(c.local);
            stamps.push_back(DigestIndex::StampOf(c.st));
            continue;
        }
        std::string packed = updatetext::Trim(pack + std::string(c.path));
        need[i] = IsAndroid(); // the archive is not a folder: fetch what is not local
        if (!need[i]) {
            struct stat packedStat {};
            if (::stat(packed.c_str(), &packedStat) == 0) {
                toCheck.push_back(std::move(packed));
                stamps.push_back(DigestIndex::StampOf(packedStat));
            } else {
                need[i] = true;
            }
        }
    }
    // Digests come from the index where the file's stat is unchanged; the rest are hashed on workers.
    std::vector<std::string> digests = Digests().Digests(toCheck, std::move(stamps));
    DownloadList list;
    std::size_t k = 0;
    for (std::size_t i : kept) {
        const Candidate& c = candidates[i];
        if (!need[i]) {
            const std::string& digest = digests[k++];
            // An unreadable file (empty digest, logged) is fetched again.
            need[i] = digest.empty() || digest != updatetext::TrimmedView(c.digest);
        }
        if (need[i])
            list.push_back(
                {AppConst::m_kDownLoadUrl() + std::string(c.path) + "?v=" + std::string(c.digest), c.local});
    }
    return list;
}

void UpdateDriver::PreloadDigests(const std::string& folder) {
    if (m_digestsLoading.valid() || (m_digests && m_digests->Folder() == fs::path(folder)))
        return;
    m_digestsLoading = std::async(std::launch::async, [folder] {
        auto index = std::make_shared<DigestIndex>();
        index->Load(folder);
        return index;
    });
}

DigestIndex& UpdateDriver::Digests() {
    fs::path folder = Util::DataPath();
    if (m_digestsLoading.valid())
        m_digests = m_digestsLoading.get();
    if (!m_digests || m_digests->Folder() != folder) {
        m_digests = std::make_shared<DigestIndex>();
        m_digests->Load(folder);
    }
    return *m_digests;
}

void UpdateDriver::SettleDownloads(const DownloadList& list) {
    if (list.empty()) {
        // Nothing came, but what the comparison hashed (extracted files, files changed on the
        // device) is kept, or every start would hash it again.
        if (m_digests && m_digests->Changed() && fs::is_directory(m_digests->Folder()))
            m_digests->Save();
        return;
    }
    std::set<std::string> folders;
    DigestIndex& index = Digests();
    for (const DownloadPair& pair : list) {
        folders.insert(fs::path(pair.local).parent_path().string());
        std::string digest = DownloadHandler::DigestOfUrl(pair.url);
        std::optional<DigestIndex::Stamp> stamp = DigestIndex::StampOf(pair.local);
        // The download was verified against this digest before it was renamed into place.
        if (stamp && !digest.empty())
            index.Record(pair.local, *stamp, digest);
        else
            index.Forget(pair.local);
    }
    // One sync per folder: the renames of this loop are durable before the index names them.
    for (const std::string& folder : folders) {
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    if (fs::is_directory(index.Folder()))
        index.Save();
}

void UpdateDriver::DownloadAndExcuteResourceConfigLua(const std::vector<std::string>& in_VersionFiles) {
    engine::log::Info("用的DownloadAndExcuteResourceConfigLua");
    std::vector<std::string> config;
    std::vector<std::string> remaining;
    for (const std::string& line : in_VersionFiles) {
        std::optional<updatetext::EntryFields> fields = updatetext::ParseEntryFields(line);
        if (!fields)
            continue;
        (fields->path.find("resourceConfig.lua") != std::string_view::npos ? config : remaining)
            .push_back(line);
    }
    DownloadList list = FilterNeedUpdateFiles(config, true);
    if (list.empty()) {
        Updatess(remaining);
        return;
    }
    Self self = Owner();
    std::uint64_t gen = m_pass;
    m_owner.StartRoutine(DownloadLoop(self, gen, std::move(list), [self, gen, remaining](const std::any&) {
        if (Current(self, gen))
            Of(self).Updatess(remaining);
    }));
}

void UpdateDriver::Updatess(const std::vector<std::string>& luaFilesList) {
    engine::log::Info("Updatess:---");
    SetStep("download");
    DownloadList list = FilterNeedUpdateFiles(luaFilesList, true);
    Guarded("config/resourceConfig", [&] { Scripts().DoFile("config/resourceConfig"); });
    engine::log::Info("读取 resourceConfig ");
    if (std::optional<binding::Values> values = CallScript("resourceConfig.datingListToUpdate");
        values && !values->empty()) {
        std::vector<std::string> entries;
        for (const binding::Value& value : *values)
            entries.push_back(updatetext::Trim(value.AsString()));
        for (DownloadPair& pair : FilterNeedUpdateFiles(entries, false))
            list.push_back(std::move(pair));
    }
    if (std::optional<binding::Values> values = CallScript("resourceConfig.AllManifest");
        values && !values->empty())
        StoreAllManifest(*values);
    Send(NotiConst::UPDATE_START, static_cast<int>(list.size()));
    engine::log::Info("UpdateResource加载资源开始");
    Self self = Owner();
    std::uint64_t gen = m_pass;
    m_owner.StartRoutine(DownloadLoop(self, gen, std::move(list), [self, gen](const std::any&) {
        if (!Current(self, gen))
            return;
        engine::log::Info("Loading........");
        Send(NotiConst::UPDATE_MESSAGE, std::string("Loading"));
        Of(self).StartBootstrap();
    }));
}

engine::RoutineId UpdateDriver::UpdateResource(DownloadList list, DoneFunc func) {
    return m_owner.StartRoutine(DownloadLoop(Owner(), 0, std::move(list), std::move(func)));
}

engine::Routine UpdateDriver::DownloadLoop(Self self, std::uint64_t gen, DownloadList list, DoneFunc func) {
    auto files = std::make_shared<LoopFiles>();
    auto batch = std::make_shared<DownloadBatch>();
    for (const DownloadPair& pair : list) {
        std::string url = pair.url;
        while (!url.empty() && url.back() == '\r')
            url.pop_back();
        // The old file stays until the verified download replaces it.
        batch->items.push_back({url, pair.local});
        files->awaited.insert(pair.local);
    }
    {
        std::lock_guard lock(Of(self).m_book->lock);
        Of(self).m_book->downloadFiles.clear();
        auto& loops = Of(self).m_book->loops;
        loops.erase(std::remove_if(loops.begin(), loops.end(), [](const auto& w) { return w.expired(); }),
                    loops.end());
        loops.push_back(files);
    }
    // A loop that stops waiting (pass superseded, owner gone) starts none of its remaining files.
    struct CancelOnExit {
        std::shared_ptr<DownloadBatch> batch;
        ~CancelOnExit() { batch->cancelled.store(true); }
    } cancelOnExit{batch};
    std::shared_ptr<DownloadBook> book = Of(self).m_book;
    if (!batch->items.empty()) {
        batch->MarkFresh();
        // The worker announces each file ("gengxing" + url) and starts it as soon as the one before
        // it is in, so the list does not wait for frames.
        Of(self).BeginBatch(batch);
        engine::WaitUntil done{[book, files, self, gen] {
            if (!Current(self, gen))
                return true;
            std::lock_guard lock(book->lock);
            return files->awaited.empty();
        }};
        co_await done;
        if (!Current(self, gen))
            co_return;
        Of(self).SettleDownloads(list);
    } else {
        Of(self).SettleDownloads({});
    }
    co_await engine::EndOfFrame{};
    if (!Current(self, gen))
        co_return;
    if (!batch->items.empty()) {
        // The worker records a file as in before it queues the file's report for the views, and
        // files settle on several threads at once: reports of the last few can still be queued
        // now. They go out before the loop's caller goes on (the scripts start there).
        GameEvents::Drain();
    }
    if (func)
        func(std::string());
}

void UpdateDriver::BeginBatch(std::shared_ptr<DownloadBatch> batch) {
    auto* worker = m_owner.facade().GetManager<ThreadManager>(ManagerName::Thread);
    if (!worker) {
        engine::log::Error("GameManager: no \"ThreadManager\"; " + std::to_string(batch->items.size()) +
                           " file(s) cannot be downloaded");
        return;
    }
    std::weak_ptr<DownloadBook> book = m_book;
    worker->AddEvent(ThreadEvent{ThreadEventKey::UpdateDownload, {std::move(batch)}},
                     [book](const NotiData& data) {
                         if (auto live = book.lock())
                             RecordCompletion(*live, data);
                     });
}

void UpdateDriver::BeginDownload(const std::string& url, const std::string& file) {
    auto* worker = m_owner.facade().GetManager<ThreadManager>(ManagerName::Thread);
    if (!worker) {
        engine::log::Error("GameManager: no \"ThreadManager\"; " + file + " cannot be downloaded");
        return;
    }
    std::weak_ptr<DownloadBook> book = m_book;
    worker->AddEvent(ThreadEvent{ThreadEventKey::UpdateDownload, {url, file}}, [book](const NotiData& data) {
        if (auto live = book.lock())
            RecordCompletion(*live, data);
    });
}

void UpdateDriver::RecordCompletion(DownloadBook& book, const NotiData& data) {
    if (data.evName != ThreadEventKey::UpdateDownload)
        return;
    const auto* path = std::any_cast<std::string>(&data.evParam);
    if (!path)
        return;
    bool allIn = false;
    {
        std::lock_guard lock(book.lock);
        book.downloadFiles.push_back(*path);
        for (const auto& weak : book.loops)
            if (auto loop = weak.lock()) {
                loop->done.insert(*path);
                auto awaited = loop->awaited.find(*path);
                if (awaited != loop->awaited.end()) {
                    loop->awaited.erase(awaited);
                    allIn = allIn || loop->awaited.empty();
                }
            }
    }
    // The loop that waited for this file goes on in the next frame, without waiting its turn.
    if (allIn)
        engine::WakeFrameLoop();
}

bool UpdateDriver::IsDownOK(const std::string& file) const {
    std::lock_guard lock(m_book->lock);
    const auto& files = m_book->downloadFiles;
    return std::find(files.begin(), files.end(), file) != files.end();
}

void UpdateDriver::OnThreadCompleted(const NotiData& data) {
    RecordCompletion(*m_book, data);
}

void UpdateDriver::OnCheckUpdateFileLists(const std::vector<std::string>& filelist,
                                          std::function<void(const DownloadList&)> func) {
    DownloadList list = FilterNeedUpdateFiles(filelist, false);
    if (func)
        Guarded("OnCheckUpdateFileLists", [&] { func(list); });
}

void UpdateDriver::OnUpdateFileLists(const std::vector<std::string>& filelist,
                                     std::function<void(bool)> func) {
    engine::log::Info("OnUpdateFileLists-----------------");
    DownloadList list = FilterNeedUpdateFiles(filelist, false);
    Send(NotiConst::UPDATE_START, static_cast<int>(list.size()));
    if (func)
        Guarded("OnUpdateFileLists", [&] { func(false); });
    UpdateResource(std::move(list), [func](const std::any&) {
        if (func)
            Guarded("OnUpdateFileLists", [&] { func(true); });
        Send(NotiConst::UPDATE_FINISH);
    });
}

} // namespace hall
