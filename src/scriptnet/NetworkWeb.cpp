// NetworkManager's web transfers for scripts: uploads, downloads, the head image and the single-asset
// download, and the game-resource check and update of the update driver.

#include "core/ManagerName.h"
#include "core/Print.h"
#include "core/Util.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Graphic.h"
#include "engine/web/BodySink.h"
#include "engine/web/WebService.h"
#include "engine/web/WebUrl.h"
#include "gamenet/Utf16.h"
#include "script/util/UtilImages.h"
#include "scriptnet/GameResourceUpdates.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptCallbacks.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace hall {

namespace {

/// The synchronous upload blocks the frame loop: it may not wait as long as a background transfer.
constexpr long kBlockingUploadMs = 60 * 1000;

// Passes the bytes through UTF-16 and back, so the scripts and the search for "success" get the
// text as it comes out of both conversions, not the raw response bytes.
std::string Utf8Text(const std::string& bytes) {
    return utf16::DecodeLe(utf16::EncodeLe(bytes));
}

/// DataPath + imageUrl when it exists as a file and the name stays inside the data directory.
std::optional<std::filesystem::path> UploadFile(const std::string& imageUrl) {
    const std::optional<std::filesystem::path> path = engine::ResolveInside(Util::DataPath(), imageUrl);
    if (!path) {
        engine::log::Error("upload refused a name outside the data directory: " + imageUrl);
        return std::nullopt;
    }
    // The error_code overload does not throw: a path whose state cannot be read counts as missing,
    // and callers see the same empty answer as for a refused name.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec))
        return std::nullopt;
    return path;
}

// A form POST with one file part named "file". Only the path goes in; the contents are not read
// here.
engine::WebRequestOptions UploadOptions(const std::string& url, const std::filesystem::path& file) {
    engine::WebRequestOptions options;
    options.url = url;
    options.method = engine::WebMethod::Post;
    engine::WebFormFile part;
    part.name = "file";
    part.path = file;
    options.formFiles.push_back(std::move(part));
    return options;
}

/// The last progress a transfer reported to the scripts, so that its completion can add the final
/// one when the last poll came too late for it.
struct ProgressMemo {
    // Empty until the first report. An empty optional equals no progress value, so even a first
    // progress of all zeros gets through.
    std::optional<engine::WebProgress> reported;
};

// Cancellation takes precedence over any error text. The answer is never empty, which DownAsset
// relies on, since it takes an empty error for success.
std::string FailureText(const engine::WebResult& result) {
    if (result.cancelled)
        return "cancelled";
    return result.error.empty() ? std::string("the transfer failed") : result.error;
}

/// Writes a finished single-asset fetch to localUrl (replacing it only when complete); an empty
/// answer, or the reason it could not be written.
std::string WriteAsset(const std::string& body, const std::string& localUrl, int downType) {
    std::string bytes;
    // Kinds 0 and 2 keep the body byte for byte; kind 1 decodes it as an image and stores it as
    // PNG whatever format it came in. For kind 3, say, the answer is empty without a file, and
    // DownAsset goes on to report 101.
    if (downType == 0 || downType == 2) {
        bytes = body;
    } else if (downType == 1) {
        // Decoding and encoding failures both become a text here, so no exception leaves through
        // the routine that called this.
        try {
            const auto texture = engine::Texture2D::Decode(
                std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), "");
            const std::vector<std::uint8_t> png = texture->EncodeToPNG();
            bytes.assign(png.begin(), png.end());
        } catch (const std::exception& e) {
            return std::string("not an image: ") + e.what();
        }
    } else {
        return {}; // other kinds write nothing
    }
    engine::BodySink sink{std::filesystem::path(localUrl)};
    std::string error;
    // The chain stops at the first step that fails, and the sink is then discarded. The fallback
    // text matters because an empty answer would read as success.
    if (!sink.Open(error) || !sink.Write(bytes.data(), bytes.size(), error) || !sink.Commit({}, error)) {
        sink.Discard();
        return error.empty() ? std::string("cannot write the file") : error;
    }
    return {};
}

} // namespace

std::shared_ptr<engine::WebRequest> NetworkManager::StartFetch(engine::WebRequestOptions options) {
    std::shared_ptr<engine::WebRequest> request = engine().Web().Send(std::move(options));
    // The list holds weak references only, so it keeps no transfer alive; dropping the expired
    // ones at each start stops it from growing with every fetch.
    std::erase_if(m_transfers, [](const std::weak_ptr<engine::WebRequest>& t) { return t.expired(); });
    m_transfers.push_back(request);
    return request;
}

// Cancels what is still running and forgets the single-asset fetch, so a later ExitDown finds
// nothing to do. Transfers already freed fail the lock and are skipped.
void NetworkManager::StopTransfers() {
    for (const std::weak_ptr<engine::WebRequest>& weak : m_transfers)
        if (auto request = weak.lock())
            if (!request->IsDone())
                request->Cancel();
    m_transfers.clear();
    m_downRequest.reset();
}

void NetworkManager::GetLoadHeaderFile(const std::string& url, engine::GameObject* obj) {
    StartRoutine(HeaderImage(Self(this), url, engine::Handle<engine::GameObject>(obj)));
}

// Static, with parameters by value, because the routine's frame outlives the call and may outlive
// the manager. The manager is needed only to start the fetch; afterwards the routine works with
// its own request and the target handle.
engine::Routine NetworkManager::HeaderImage(Self self, std::string url,
                                            engine::Handle<engine::GameObject> target) {
    std::shared_ptr<engine::WebRequest> request;
    if (NetworkManager* manager = self.Get()) {
        engine::WebRequestOptions options;
        options.url = url;
        request = manager->StartFetch(std::move(options));
    }
    if (!request)
        co_return;
    engine::WaitUntil done{[request] { return request->IsDone(); }};
    co_await done;
    if (!request->Succeeded()) {
        Print::LogError(engine::UrlForLog(url));
        Print::LogError("Downd img error");
        co_return;
    }
    // A reference into the request's result; it stays valid because this routine holds the
    // request.
    const std::string& body = request->Result().body;
    std::shared_ptr<engine::Texture2D> texture;
    // A decoding exception leaves texture null, so it ends in the same error line as an empty
    // answer from Decode.
    try {
        texture = engine::Texture2D::Decode(
            std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), "");
    } catch (const std::exception&) {
    }
    if (!texture) {
        Print::LogError("Downd imt to RawImage error");
        co_return;
    }
    // The object may have gone while the image was on its way.
    engine::GameObject* obj = target.Get();
    if (!obj)
        co_return;
    // A raw image wins when the object has both components; with neither, the texture is dropped
    // silently.
    if (auto* raw = obj->GetComponent<engine::RawImage>()) {
        raw->texture = texture;
    } else if (auto* image = obj->GetComponent<engine::Image>()) {
        image->sprite = UtilImages::WholeSprite(texture);
    }
}

bool NetworkManager::UpLoadHeaderFile(const std::string& SeverUrl, const std::string& imageUrl) {
    const std::optional<std::filesystem::path> file = UploadFile(imageUrl);
    if (!file) {
        Print::LogError("Not Find imageUrl！");
        return false;
    }
    engine::WebRequestOptions options = UploadOptions(SeverUrl, *file);
    options.timeouts.totalMs = kBlockingUploadMs;
    // Runs on the calling thread and bypasses StartFetch, so the transfer is not in m_transfers
    // and StopTransfers cannot cancel it.
    const engine::WebResult result = engine::WebService::Perform(std::move(options));
    if (!result.succeeded)
        throw std::runtime_error("UpLoadHeaderFile " + engine::UrlForLog(SeverUrl) + ": " +
                                 FailureText(result));
    // The match is case-sensitive and may be anywhere in the body: "upload success" gives true,
    // "Success" gives false.
    return Utf8Text(result.body).find("success") != std::string::npos;
}

bool NetworkManager::UploadFileAsync(const std::string& SeverUrl, const std::string& imageUrl) {
    const std::optional<std::filesystem::path> file = UploadFile(imageUrl);
    if (!file)
        return false;
    std::shared_ptr<engine::WebRequest> request = StartFetch(UploadOptions(SeverUrl, *file));
    auto memo = std::make_shared<ProgressMemo>();
    Self self(this);
    // Both handlers share this closure and its memo, so equal progress is reported once. If the
    // last poll saw 80 of 100 bytes, completion adds the 100; if it already saw 100 with the other
    // counts unchanged, completion adds nothing.
    const auto report = [self, memo](const engine::WebProgress& p) {
        NetworkManager* manager = self.Get();
        if (!manager || memo->reported == p)
            return;
        memo->reported = p;
        CallScriptCallback(manager->UploadProgressChanged, "NetworkManager.UploadProgressChanged",
                           p.bytesReceived, p.bytesSent, p.totalToReceive, p.totalToSend);
    };
    request->SetProgressHandler([report](const engine::WebRequest& r) { report(r.Progress()); });
    // The final progress goes out before the completion callback, on failure too. The manager is
    // looked up again after it, because the script that just ran may have destroyed it.
    request->SetCompleteHandler([self, report, url = SeverUrl](const engine::WebRequest& r) {
        report(r.Result().progress);
        NetworkManager* manager = self.Get();
        if (!manager)
            return;
        if (r.Succeeded()) {
            CallScriptCallback(manager->UploadFileCompleted, "NetworkManager.UploadFileCompleted",
                               Utf8Text(r.Result().body));
        } else {
            // Failure passes two arguments and success one, so a script can tell a failed upload
            // from an empty response body by the second argument.
            const std::string error = FailureText(r.Result());
            engine::log::Error("UploadFileAsync " + engine::UrlForLog(url) + ": " + error);
            CallScriptCallback(manager->UploadFileCompleted, "NetworkManager.UploadFileCompleted",
                               std::string(), error);
        }
    });
    return true;
}

void NetworkManager::DownloadFileAsync(const std::string& SeverUrl, const std::string& imageUrl) {
    engine::WebRequestOptions options;
    options.url = SeverUrl;
    // The script's full path; the engine writes beside it and renames over it once complete.
    options.destination = imageUrl;
    std::shared_ptr<engine::WebRequest> request = StartFetch(std::move(options));
    auto memo = std::make_shared<ProgressMemo>();
    Self self(this);
    const auto report = [self, memo](const engine::WebProgress& p) {
        NetworkManager* manager = self.Get();
        if (!manager || memo->reported == p)
            return;
        memo->reported = p;
        CallScriptCallback(manager->DownloadProgressChanged, "NetworkManager.DownloadProgressChanged",
                           p.bytesReceived, p.totalToReceive);
    };
    request->SetProgressHandler([report](const engine::WebRequest& r) { report(r.Progress()); });
    // Unlike an upload, a failed download gets no closing progress report. The completion callback
    // comes either way: a cancelled transfer gives (false, true), any other failure (false,
    // false).
    request->SetCompleteHandler([self, report, url = SeverUrl](const engine::WebRequest& r) {
        if (r.Succeeded())
            report(r.Result().progress);
        NetworkManager* manager = self.Get();
        if (!manager)
            return;
        if (!r.Succeeded())
            engine::log::Error("DownloadFileAsync " + engine::UrlForLog(url) + ": " +
                               FailureText(r.Result()));
        CallScriptCallback(manager->DownloadFileCompleted, "NetworkManager.DownloadFileCompleted",
                           r.Succeeded(), r.Result().cancelled);
    });
}

bool NetworkManager::UploadDataAsync(const std::string& SeverUrl, const std::string& /*bytes*/) {
    engine::log::Warning("UploadDataAsync sends nothing (" + engine::UrlForLog(SeverUrl) + ")");
    return true;
}

void NetworkManager::OnDownAsset(const std::string& webUrl, const std::string& localUrl,
                                 binding::FunctionRef luaMethod, int DownType) {
    // Only the newest callback is kept; the one it replaces is released.
    m_downLuaMethod.Release();
    m_downLuaMethod = std::move(luaMethod);
    engine::WebRequestOptions options;
    options.url = webUrl;
    std::shared_ptr<engine::WebRequest> request = StartFetch(std::move(options));
    // An earlier fetch is not cancelled here and its routine runs on. Routines report through
    // m_downLuaMethod, so an older one that ends later calls the callback stored by then.
    m_downRequest = request;
    // Written at the start of the download, at error level, and does not mean that something
    // failed.
    engine::log::Error(engine::UrlForLog(webUrl) + " " + localUrl);
    // Incremented before use, so the first download is generation 1 and 0 stays free for ExitDown,
    // which calls from outside any routine.
    const std::uint64_t generation = ++m_downGeneration;
    // Each routine holds its own fetch: a newer one replaces the tracked fetch, never frees this one.
    m_downRoutine = StartRoutine(DownAsset(Self(this), std::move(request), localUrl, DownType, generation));
}

// Waits for the fetch, writes the file, then reports 102 or 101. The manager is looked up again
// after each wait and after the failure callback, since it may be gone by then; if it goes during
// the fetch, nothing is written.
engine::Routine NetworkManager::DownAsset(Self self, std::shared_ptr<engine::WebRequest> request,
                                          std::string localUrl, int downType, std::uint64_t generation) {
    engine::WaitUntil done{[request] { return request->IsDone(); }};
    co_await done;
    NetworkManager* manager = self.Get();
    if (!manager)
        co_return;
    std::string error = request->Succeeded() ? WriteAsset(request->Result().body, localUrl, downType)
                                             : FailureText(request->Result());
    if (!error.empty()) {
        CallScriptCallback(manager->m_downLuaMethod, "NetworkManager.OnDownAsset", 102, error);
        engine::log::Error("DownLoad Error !");
        if ((manager = self.Get()))
            manager->ExitDownFrom(generation);
        co_await engine::EndOfFrame{};
        co_return;
    }
    // Success is reported one frame after the file is written. It leaves the callback and
    // m_downRequest in place, so an ExitDown after a finished download still logs and releases
    // them.
    co_await engine::NextFrame{};
    if (!(manager = self.Get()))
        co_return;
    CallScriptCallback(manager->m_downLuaMethod, "NetworkManager.OnDownAsset", 101, " ");
    co_await engine::EndOfFrame{};
}

void NetworkManager::ExitDown() {
    ExitDownFrom(0);
}

// The caller's generation decides whether the tracked routine is stopped. With 2 as the newest, a
// failure in 2 skips the stop because that routine is the caller; ExitDown's 0, or a failure in
// the older 1, stops routine 2 and cancels its fetch if it is still running.
void NetworkManager::ExitDownFrom(std::uint64_t generation) {
    // The tracked request marks an active download. It is reset at the end, so a second call
    // neither logs nor releases anything.
    if (!m_downRequest)
        return;
    engine::log::Error("DownLoad Exit");
    // A routine that ends itself this way is already on its last step; stopping it here would free
    // the frame it runs in.
    if (generation != m_downGeneration && m_downRoutine != 0)
        StopRoutine(m_downRoutine);
    m_downRoutine = 0;
    m_downLuaMethod.Release();
    m_downLuaMethod = binding::FunctionRef();
    if (!m_downRequest->IsDone())
        m_downRequest->Cancel();
    m_downRequest.reset();
    // Engine assets nothing refers to went with their last reference; nothing is left to unload.
}

// Does the work before its only wait. The function is taken by value, so its captures live in the
// routine's frame as long as it runs.
engine::Routine NetworkManager::EndOfFrameAfter(std::function<void()> work) {
    work();
    co_await engine::EndOfFrame{};
}

void NetworkManager::OnCheckDownLoad(const std::vector<std::string>& files, binding::FunctionRef func) {
    // The driver is found by manager name and used only through its interface. Without one, func
    // is never called and the script learns nothing beyond the log line.
    auto* updates = facade().GetManager<IGameResourceUpdates>(ManagerName::Game);
    if (!updates) {
        engine::log::Error("OnCheckDownLoad: there is no update driver (\"GameManager\")");
        return;
    }
    // files and func are copied into the closure because the caller's references may end before
    // the routine does; updates is a plain pointer and keeps nothing alive.
    StartRoutine(EndOfFrameAfter([updates, files, func] {
        updates->CheckGameResources(files, [func](const IGameResourceUpdates::DownloadPairs& pairs) {
            // Key-value pairs (download URL, local path) for the script.
            CallScriptCallback(func, "NetworkManager.OnCheckDownLoad", pairs);
        });
    }));
}

void NetworkManager::OnDownLoad(const std::vector<std::string>& files, binding::FunctionRef func) {
    auto* updates = facade().GetManager<IGameResourceUpdates>(ManagerName::Game);
    if (!updates) {
        engine::log::Error("OnDownLoad: there is no update driver (\"GameManager\")");
        return;
    }
    // The inner callback has its own copy of func, so the driver can still report after this
    // routine has ended.
    StartRoutine(EndOfFrameAfter([updates, files, func] {
        updates->UpdateGameResources(
            files, [func](bool done) { CallScriptCallback(func, "NetworkManager.OnDownLoad", done); });
    }));
}

} // namespace hall
