/*
 * Runs a download as a series of numbered attempts, one HTTP client per attempt. OnDownloadFile
 * and CheckStall change the state under the worker's lock and leave starting and disposing clients
 * to WorkerAfterLock, for after the unlock. Client callbacks come back through OnProgress and
 * OnCompleted, which take the lock and drop out if their number is no longer m_attempt. Reports
 * are collected under the lock and handed to Deliver after it. A failed attempt below the limit
 * starts nothing itself: CheckStall begins the next one once the stall timer runs out.
 */
#include "update/DownloadHandler.h"

#include "engine/Log.h"
#include "engine/web/HttpClient.h"
#include "engine/web/WebService.h"
#include "engine/web/WebUrl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace hall {

namespace {

// A null const char* sets out to empty and returns false, so it counts as missing; an empty
// std::string returns true and is left to the caller to judge.
bool TextOf(const std::any& value, std::string& out) {
    if (const auto* s = std::any_cast<std::string>(&value)) {
        out = *s;
        return true;
    }
    if (const auto* c = std::any_cast<const char*>(&value)) {
        out = *c ? *c : "";
        return *c != nullptr;
    }
    if (const auto* v = std::any_cast<std::string_view>(&value)) {
        out = std::string(*v);
        return true;
    }
    return false;
}

bool IsDigest(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// DownloadQueue compares this event name literally to see that a file has ended, so the spelling
// must stay the same on both sides.
NotiData Failure(const std::string& error) {
    return NotiData{"UpdateFaild", std::vector<std::string>{error, DownloadHandler::kFailureText}};
}

} // namespace

DownloadHandler::DownloadHandler(engine::WebService& web) : DownloadHandler(web, Options{}) {}

DownloadHandler::DownloadHandler(engine::WebService& web, Options options)
    : m_web(web), m_options(std::move(options)) {}

DownloadHandler::~DownloadHandler() {
    Shutdown();
}

void DownloadHandler::Attach(std::mutex& workerLock, ThreadSyncEvent report) {
    m_lock = &workerLock;
    m_report = std::move(report);
}

std::string DownloadHandler::SpeedText(std::int64_t bytesReceived, double seconds) {
    // For example, 204800 bytes in 2 seconds are 200 / 2, shown as "100.00 kb/s".
    double speed = seconds > 0 ? (static_cast<double>(bytesReceived) / 1024.0) / seconds : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f kb/s", speed);
    return text;
}

std::string DownloadHandler::DigestOfUrl(const std::string& url) {
    std::size_t query = url.find('?');
    if (query == std::string::npos)
        return {};
    std::size_t pos = query + 1;
    while (pos < url.size()) {
        std::size_t end = url.find('&', pos);
        std::string part = url.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The first part starting with "v=" decides: if its value is no digest the result is empty
        // and later parts are not tried. In "?a=1&v=..." the part "a=1" is passed over.
        if (part.rfind("v=", 0) == 0) {
            std::string value = part.substr(2);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
                value.pop_back();
            return IsDigest(value) ? value : std::string();
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return {};
}

int DownloadHandler::FailedAttempts() const {
    auto lock = Locked();
    return *m_failures;
}

std::uint64_t DownloadHandler::AttemptsStarted() const {
    auto lock = Locked();
    return m_attemptsStarted;
}

void DownloadHandler::OnDownloadFile(const std::vector<std::any>& evParams, WorkerAfterLock& after) {
    std::string url;
    std::string file;
    if (evParams.size() < 2 || !TextOf(evParams[0], url) || !TextOf(evParams[1], file) || url.empty() ||
        file.empty()) {
        // A bad job must still end in a report, or the download loop would wait for it forever.
        engine::log::Error("ThreadManager: a download job needs [url, local path] as texts; job dropped");
        after.reports.push_back(Failure("bad download job parameters"));
        return;
    }
    std::string digest;
    // Text that is no digest is cleared here, so the "v=" value of the URL is tried next, just as
    // for a missing parameter.
    if (evParams.size() >= 3 && TextOf(evParams[2], digest) && !IsDigest(digest)) {
        engine::log::Warning("ThreadManager: the download digest is not an MD5 digest; it is not checked");
        digest.clear();
    }
    if (digest.empty())
        digest = DigestOfUrl(url);
    if (m_shutDown)
        return;
    curUrl = std::move(url);
    currDownFile = std::move(file);
    m_expectedMd5 = std::move(digest);
    m_attemptFresh = m_nextFresh;
    m_nextFresh = false;
    // Disposed after the unlock, because a callback of the old client may be waiting for this very
    // lock.
    if (client)
        after.dispose.push_back(std::move(client));
    m_attempt = 0;
    // The stall timer goes on from what it showed: zero after a completion, the stopped time after a
    // give-up, still counting while a download runs.
    sw.Start();
    BeginAttempt(after);
}

void DownloadHandler::BeginAttempt(WorkerAfterLock& after) {
    auto fresh = std::make_shared<engine::HttpClient>(m_web);
    // Numbers start at 1, so the 0 that m_attempt holds between clients matches no callback.
    std::uint64_t attempt = ++m_attemptsStarted;
    fresh->SetProgressChanged([this, attempt](const engine::WebProgress& p) { OnProgress(attempt, p); });
    fresh->SetCompleted([this, attempt](const engine::WebResult& r) { OnCompleted(attempt, r); });
    client = fresh;
    m_attempt = attempt;
    m_attemptStart = Stopwatch::Clock::now();
    m_reportedComplete = false;
    // The mark serves one attempt. That attempt may leave an unfinished body behind, so a restart
    // has to look for one.
    const bool known = m_attemptFresh;
    m_attemptFresh = false;
    // Started after the lock is released: a client may report synchronously from inside the start.
    // The step keeps the handler alive: it may run after the worker let go of a replaced handler.
    std::weak_ptr<DownloadHandler> weak = weak_from_this();
    std::shared_ptr<DownloadHandler> self = weak.lock();
    after.then.push_back(
        [this, self, client = fresh, attempt, url = curUrl, file = currDownFile, md5 = m_expectedMd5, known] {
            if (!client->DownloadFileAsync(url, file, md5, m_options.timeouts, m_options.syncFolderPerFile,
                                           m_options.resume, known))
                OnStartFailed(attempt);
        });
}

void DownloadHandler::CheckStall(WorkerAfterLock& after) {
    for (auto& retired : m_retired)
        after.dispose.push_back(std::move(retired));
    m_retired.clear();
    // With a limit of 3000 ms a restart needs more than 3000. The timer is stopped once a file is
    // complete or given up.
    if (m_shutDown || !sw.IsRunning() || sw.Elapsed() <= m_options.stallLimit)
        return;
    engine::log::Warning("ThreadManager: no progress for " + std::to_string(m_options.stallLimit.count()) +
                         " ms; restarting " + engine::UrlForLog(curUrl));
    if (client)
        after.dispose.push_back(std::move(client));
    m_attempt = 0;
    sw.Restart();
    if (!curUrl.empty())
        BeginAttempt(after);
}

// May run inside the client's own callback, where disposing would wait for itself. CheckStall or
// Shutdown takes the client from m_retired later.
void DownloadHandler::RetireClient() {
    if (client)
        m_retired.push_back(std::move(client));
    client.reset();
    m_attempt = 0;
}

NotiData DownloadHandler::ProgressReport(std::int64_t received, std::int64_t total) const {
    int percentage = 0;
    // An unknown (-1) or zero total stays at 0 percent and avoids the division. 512 of 2048 bytes
    // give 25.
    if (total > 0)
        percentage = static_cast<int>(std::clamp<std::int64_t>(received * 100 / total, 0, 100));
    double seconds = std::chrono::duration<double>(Stopwatch::Clock::now() - m_attemptStart).count();
    UpdateProgressData data;
    data["value"] = SpeedText(received, seconds);
    data["BytesReceived"] = received;
    data["TotalBytesToReceive"] = total;
    data["ProgressPercentage"] = percentage;
    return NotiData{"UpdateProgress", std::move(data)};
}

void DownloadHandler::OnProgress(std::uint64_t attempt, const engine::WebProgress& progress) {
    std::vector<NotiData> reports;
    bool received = false;
    {
        auto lock = Locked();
        if (attempt != m_attempt || !sw.IsRunning())
            return; // a replaced or finished client
        sw.Restart();
        // An announced length of 0 counts as received at once (0 >= 0); an unknown length of -1
        // does not. The flag limits m_onReceived to one call per attempt.
        if (progress.totalToReceive >= 0 && progress.bytesReceived >= progress.totalToReceive) {
            received = !m_reportedComplete;
            m_reportedComplete = true;
        }
        reports.push_back(ProgressReport(progress.bytesReceived, progress.totalToReceive));
    }
    // The full progress report goes out before m_onReceived can start the next file. Both run
    // without the lock because the queue's callbacks take it again.
    Deliver(reports);
    if (received && m_onReceived)
        m_onReceived();
}

void DownloadHandler::OnCompleted(std::uint64_t attempt, const engine::WebResult& result) {
    std::vector<NotiData> reports;
    {
        auto lock = Locked();
        if (attempt != m_attempt)
            return;
        if (result.succeeded) {
            *m_failures = 0;
            sw.Stop();
            sw.Reset();
            RetireClient();
            // m_onReceived is not called on this path; the queue frees the lane on the
            // "UpdateDownload" report instead.
            if (!m_reportedComplete) {
                // No length was sent (or no report came): the finished transfer is the whole file.
                std::int64_t size = result.progress.bytesReceived;
                reports.push_back(ProgressReport(size, size));
            }
            // The client has flushed, verified and renamed the file into place before completing.
            reports.push_back(NotiData{"UpdateDownload", currDownFile});
        } else {
            FailAttempt(result.error.empty() ? std::string("download failed") : result.error, reports);
        }
    }
    Deliver(reports);
}

void DownloadHandler::OnStartFailed(std::uint64_t attempt) {
    std::vector<NotiData> reports;
    {
        auto lock = Locked();
        if (attempt != m_attempt)
            return;
        FailAttempt("the download could not be started", reports);
    }
    Deliver(reports);
}

// With a limit of 4, failures 1 to 3 return without a report and leave the client current. The
// fourth stops the timer, which ends the retries, and reports.
void DownloadHandler::FailAttempt(const std::string& error, std::vector<NotiData>& reports) {
    int& clientCout = *m_failures;
    ++clientCout;
    engine::log::Error("下载完成  Error" + error);
    if (clientCout < kMaxFailedAttempts)
        return; // the stall timer still runs: the stall check starts the next attempt
    sw.Stop();
    RetireClient();
    // clientCout stays: the next file that fails gives up after its first failed attempt.
    reports.push_back(Failure(error));
}

void DownloadHandler::Deliver(const std::vector<NotiData>& reports) const {
    ThreadSyncEvent report;
    {
        auto lock = Locked();
        // Copied so that the call below runs without the lock, which the queue's OnLaneReport
        // takes itself. After Shutdown the copy is empty and the reports are dropped.
        report = m_report;
    }
    if (!report)
        return;
    for (const NotiData& data : reports)
        report(data);
}

void DownloadHandler::Shutdown() {
    // Collected under the lock but disposed after it: Dispose waits for a running callback, and
    // that callback may need the lock to finish.
    std::vector<std::shared_ptr<engine::HttpClient>> clients;
    {
        auto lock = Locked();
        m_shutDown = true;
        if (client)
            clients.push_back(std::move(client));
        for (auto& retired : m_retired)
            clients.push_back(std::move(retired));
        m_retired.clear();
        m_attempt = 0;
        sw.Stop();
    }
    // Dispose waits for a callback still running on the network thread, so none runs after this.
    for (auto& c : clients)
        c->Dispose();
    // Nothing runs on the worker's behalf any more: let go of its lock and report path, which may
    // be gone before this handler is.
    {
        auto lock = Locked();
        m_report = nullptr;
    }
    // Comes last because the block above still uses the worker's lock. A second call, as from the
    // destructor, works on m_ownLock and finds no clients.
    m_lock.store(&m_ownLock);
}

} // namespace hall
