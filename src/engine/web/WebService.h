#pragma once
// Entry point of web fetches: GET into memory or a file, multipart POST, for http(s), file and archive
// URLs. Transfers run on one network thread; main-thread requests complete in Poll(), which the frame
// loop calls once per frame.

#include "engine/web/WebInit.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class WebNetwork;
class WebTransferListener;

/// Owns the network thread. Create it (or call InitWebGlobal) before starting other threads.
class WebService {
public:
    WebService();
    /// Cancels every transfer and joins the network thread; requests still open read as done
    /// (cancelled) without further callbacks.
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    /// Starts a fetch reported on the main thread through Poll. Main thread.
    std::shared_ptr<WebRequest> Send(WebRequestOptions options);
    std::shared_ptr<WebRequest> Get(std::string url);
    /// GET into `file` (temporary file, flushed, digest checked, then renamed over `file`).
    std::shared_ptr<WebRequest> Download(std::string url, std::filesystem::path file,
                                         std::string expectedMd5 = {});
    std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<WebFormField> fields,
                                         std::vector<WebFormFile> files = {});

    /// Delivers progress and completions of Send requests, in start order. Main thread, once per frame;
    /// handlers run with no lock held and may start new requests (delivered from the next Poll on).
    void Poll();
    /// Requests started with Send that are not done yet.
    std::size_t PendingCount() const;
    /// Transfers of any kind queued or running on the network thread.
    std::size_t ActiveTransfers() const;

    /// Starts a transfer whose listener runs on the network thread. Any thread. Returns its id.
    std::uint64_t StartTransfer(WebRequestOptions options, std::shared_ptr<WebTransferListener> listener,
                                std::shared_ptr<std::atomic<bool>> cancelled = nullptr);
    void CancelTransfer(std::uint64_t id);

    /// Runs one fetch on the calling thread and waits for it (uploads that must block their caller).
    static WebResult Perform(WebRequestOptions options);

    const std::shared_ptr<WebNetwork>& Network() const { return m_network; }

private:
    std::shared_ptr<WebNetwork> m_network;
    mutable std::mutex m_pendingMutex;
    std::vector<std::shared_ptr<WebRequest>> m_pending;
};

} // namespace engine
