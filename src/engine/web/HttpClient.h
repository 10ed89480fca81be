#pragma once
// Asynchronous download client for the update's download handler: one transfer per client, progress
// and completion reported on the network thread. Once Cancel or Dispose returns, no callback of this
// client runs again, and none is running.

#include "engine/web/WebTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class WebNetwork;
class WebService;

/// A download into a file whose reports arrive on a background thread.
class HttpClient {
public:
    using ProgressChangedHandler = std::function<void(const WebProgress& progress)>;
    using CompletedHandler = std::function<void(const WebResult& result)>;

    explicit HttpClient(WebService& service);
    /// Disposes the client (waits for a callback that is running on another thread).
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Handlers must be set before the download starts.
    void SetProgressChanged(ProgressChangedHandler handler);
    void SetCompleted(CompletedHandler handler);

    /// Starts downloading `url` into `file` (temporary file beside it, renamed over it when complete and,
    /// if `expectedMd5` is given, matching; with `resume` and a digest, an unfinished body of that digest
    /// is continued, see WebRequestOptions::resume). False when this client was disposed or already started.
    bool DownloadFileAsync(const std::string& url, const std::filesystem::path& file,
                           const std::string& expectedMd5 = {}, const WebTimeouts& timeouts = {},
                           bool syncFolder = true, bool resume = false, bool resumeFresh = false);

    /// Stops the transfer; no callback runs after this returns. The target file is left as it was.
    void CancelAsync();
    /// Like CancelAsync; the client can no longer start a download. Called from inside one of its own
    /// callbacks, it returns at once (that callback is the last). Never call it while holding a lock
    /// that the callbacks take: it waits for a callback running on the network thread.
    void Dispose();

    /// True from the start of a download until its completion was reported or it was cancelled.
    bool IsBusy() const;

    struct Gate;

private:
    std::weak_ptr<WebNetwork> m_network;
    std::shared_ptr<Gate> m_gate;
    ProgressChangedHandler m_progressChanged;
    CompletedHandler m_completed;
};

} // namespace engine
