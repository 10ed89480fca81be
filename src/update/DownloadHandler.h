#pragma once
// The worker's file download handler: one URL into one local file at a time with an HTTP client,
// progress and completion reported to the main thread, a stalled transfer restarted, and a give-up
// after four failed attempts in a row.

#include "engine/web/WebTypes.h"
#include "script/timers/DownloadWorker.h"
#include "update/Stopwatch.h"

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class HttpClient;
class WebService;
} // namespace engine

namespace hall {

/// Body of "UpdateProgress": "value" (speed text), "BytesReceived" and "TotalBytesToReceive" (int64,
/// the total -1 when the server sent no length), "ProgressPercentage" (int 0-100).
using UpdateProgressData = std::map<std::string, std::any>;

/// Reports: "UpdateProgress" (UpdateProgressData), "UpdateDownload" (the local path, once the file is
/// complete, verified and in place), "UpdateFaild" (std::vector<std::string>{error, kFailureText}).
class DownloadHandler final : public IDownloadWorker, public std::enable_shared_from_this<DownloadHandler> {
public:
    /// A transfer that shows no progress for longer than this is restarted (not counted as a failure).
    static constexpr std::chrono::milliseconds kStallLimit{3000};
    /// Failed attempts in a row that end a file with "UpdateFaild".
    static constexpr int kMaxFailedAttempts = 4;
    static constexpr const char* kFailureText = "Error>:Can not DownLoad File";

    struct Options {
        std::chrono::milliseconds stallLimit = kStallLimit;
        engine::WebTimeouts timeouts;
        /// Sync the folder after each file; off where the download loop syncs each folder once.
        bool syncFolderPerFile = false;
        /// Continue an unfinished download of the same digest with a byte range.
        bool resume = true;
    };

    explicit DownloadHandler(engine::WebService& web);
    DownloadHandler(engine::WebService& web, Options options);
    ~DownloadHandler() override;

    void Attach(std::mutex& workerLock, ThreadSyncEvent report) override;
    /// Called (without the lock) once an attempt has received the whole body it announced, before it
    /// is verified and put in place. Set before the first download.
    void SetOnReceived(std::function<void()> onReceived) { m_onReceived = std::move(onReceived); }
    /// Counts failed attempts in `counter` (shared by handlers that serve one list one file after
    /// another, so a give-up carries over to the next file as with one handler). Before the first download.
    void ShareFailedAttempts(std::shared_ptr<int> counter) { m_failures = std::move(counter); }
    /// Under the lock, before OnDownloadFile: no unfinished body of the next file is on disk (its
    /// folder was looked at), so its first attempt does not look for one.
    void SetNextFileFresh(bool fresh) { m_nextFresh = fresh; }
    /// Parameters: [url, local path] and optionally the expected MD5; without it the "?v=" value of the
    /// URL is the digest when it is one. The file is replaced only by a complete, matching download.
    void OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) override;
    void CheckStall(WorkerAfterLock& after) override;
    void Shutdown() override;

    /// Failed attempts since the last successful one (kept across files until a success).
    int FailedAttempts() const;
    /// Attempts begun so far (first starts and stall restarts).
    std::uint64_t AttemptsStarted() const;

    /// "{0:0.00} kb/s" of the average speed; "0.00 kb/s" at zero seconds.
    static std::string SpeedText(std::int64_t bytesReceived, double seconds);
    /// The "?v=" value of a URL when it is 32 hexadecimal digits, else empty.
    static std::string DigestOfUrl(const std::string& url);

private:
    std::unique_lock<std::mutex> Locked() const { return std::unique_lock<std::mutex>(*m_lock.load()); }
    /// Under the lock: makes a new client the current one and leaves its start for after the lock.
    void BeginAttempt(WorkerAfterLock& after);
    /// Under the lock: one failed attempt of the current file.
    void FailAttempt(const std::string& error, std::vector<NotiData>& reports);
    /// Under the lock: the current client is done with; it is disposed later from another thread.
    void RetireClient();
    void OnProgress(std::uint64_t attempt, const engine::WebProgress& progress);
    void OnCompleted(std::uint64_t attempt, const engine::WebResult& result);
    void OnStartFailed(std::uint64_t attempt);
    void Deliver(const std::vector<NotiData>& reports) const;
    NotiData ProgressReport(std::int64_t received, std::int64_t total) const;

    engine::WebService& m_web;
    Options m_options;
    std::mutex m_ownLock;                        // until attached to a worker
    std::atomic<std::mutex*> m_lock{&m_ownLock}; // the worker lock while attached
    ThreadSyncEvent m_report;

    // Shared between the worker thread and the client's callback thread: every access under *m_lock.
    std::shared_ptr<engine::HttpClient> client;
    std::vector<std::shared_ptr<engine::HttpClient>> m_retired;
    std::uint64_t m_attempt = 0; // the current client's attempt; 0 when there is none
    std::uint64_t m_attemptsStarted = 0;
    std::string curUrl;
    std::string currDownFile;
    std::string m_expectedMd5;
    Stopwatch sw; // the stall timer
    Stopwatch::Clock::time_point m_attemptStart{};
    bool m_reportedComplete = false; // a 100 % report was sent for the current attempt
    bool m_nextFresh = false;        // see SetNextFileFresh
    bool m_attemptFresh = false;     // the current file's first attempt is still to begin
    std::shared_ptr<int> m_failures = std::make_shared<int>(0); // clientCout, under the lock
    std::function<void()> m_onReceived;
    bool m_shutDown = false;
};

} // namespace hall
