#pragma once
// One transfer as the network thread runs it: a curl easy handle for http(s), or a local reader for
// file and archive URLs, feeding a body sink and reporting to a listener.

#include "engine/web/BodySink.h"
#include "engine/web/LocalSource.h"
#include "engine/web/WebInit.h"
#include "engine/web/WebTypes.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <memory>

namespace engine {

/// Receives a transfer's reports on the thread that runs it (the network thread, or the caller of a
/// blocking fetch). OnComplete is called exactly once, last.
class WebTransferListener {
public:
    virtual ~WebTransferListener() = default;
    virtual void OnProgress(const WebProgress& progress) = 0;
    virtual void OnComplete(WebResult result) = 0;
};

class Transfer {
public:
    Transfer(WebRequestOptions options, std::shared_ptr<WebTransferListener> listener,
             std::shared_ptr<std::atomic<bool>> cancelled);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    /// Prepares the transfer. False when it cannot start; Fail() then gives the result.
    bool Begin();
    /// Whether the body goes to a file (its completion flushes it to disk and renames it).
    bool WritesFile() const { return !m_options.destination.empty(); }
    /// The curl handle of an http(s) transfer, null for a local one.
    CURL* Easy() const { return m_easy; }
    /// Reads the next piece of a local body; true once the body is complete or failed.
    bool StepLocal();
    /// Ends the transfer and tells the listener. `code` is curl's result for http(s) transfers.
    void Complete(CURLcode code = CURLE_OK);
    /// Ends the transfer as cancelled (or failed with `error` when not empty).
    void Abort(const std::string& error = {});

    bool IsCancelRequested() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }
    /// Bytes before the body of a 206 answer to a resumed download (0 otherwise).
    std::int64_t RangeOffset(long status) const { return status == 206 && m_sink ? m_sink->ResumeFrom() : 0; }

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);
    bool SetUpEasy();
    bool SetUpForm();
    size_t OnData(const char* data, size_t size);
    void Report(WebProgress progress);
    void Finish(WebResult result);

    WebRequestOptions m_options;
    std::shared_ptr<WebTransferListener> m_listener;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    CURL* m_easy = nullptr;
    curl_mime* m_mime = nullptr;
    curl_slist* m_headers = nullptr;
    char m_curlError[CURL_ERROR_SIZE] = {};
    std::unique_ptr<LocalSource> m_local;
    std::unique_ptr<BodySink> m_sink;
    bool m_statusChecked = false;
    bool m_errorStatus = false;
    long m_status = 0;
    std::string m_errorBody;
    std::string m_rangeRequest;
    std::string m_failure; // first failure seen inside a callback
    WebProgress m_progress;
    bool m_reportedAny = false;
    std::chrono::steady_clock::time_point m_reportedAt{};
    bool m_finished = false;
};

} // namespace engine
