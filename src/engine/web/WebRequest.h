#pragma once
// A fetch seen from the main thread: its progress and completion change only in WebService::Poll, so
// a frame-stepped routine can wait on IsDone() and read a stable result afterwards.

#include "engine/web/WebTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

class WebNetwork;
class WebService;

/// One fetch started by WebService::Send. Main thread only, except Cancel (any thread).
class WebRequest {
public:
    using ProgressHandler = std::function<void(const WebRequest&)>;
    using CompleteHandler = std::function<void(const WebRequest&)>;

    const WebRequestOptions& Options() const { return m_options; }
    /// True once Poll delivered the completion; Result() is final from then on.
    bool IsDone() const { return m_done; }
    const WebResult& Result() const { return m_result; }
    bool Succeeded() const { return m_done && m_result.succeeded; }
    /// Latest progress delivered by Poll.
    const WebProgress& Progress() const { return m_progress; }
    /// Fraction of the body received, 0 while the total is unknown, 1 once done.
    float DownloadProgress() const;

    /// Called from Poll when the byte counts changed.
    void SetProgressHandler(ProgressHandler handler) { m_onProgress = std::move(handler); }
    /// Called from Poll once, when the fetch ended (also when cancelled).
    void SetCompleteHandler(CompleteHandler handler) { m_onComplete = std::move(handler); }

    /// Stops the transfer; the completion (cancelled) follows in a later Poll. A temporary download
    /// file is removed and the target left as it was.
    void Cancel();

    /// What the network side reported; filled on the network thread, read by Poll.
    struct Inbox {
        std::mutex mutex;
        WebProgress progress;
        bool progressChanged = false;
        bool finished = false;
        WebResult result;
    };

private:
    friend class WebService;
    WebRequest(WebRequestOptions options, std::weak_ptr<WebNetwork> network);
    /// Delivers what arrived; true when the request is done.
    bool Deliver();

    WebRequestOptions m_options;
    std::weak_ptr<WebNetwork> m_network;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t m_transferId = 0;
    bool m_done = false;
    WebProgress m_progress;
    WebResult m_result;
    ProgressHandler m_onProgress;
    CompleteHandler m_onComplete;
};

} // namespace engine
