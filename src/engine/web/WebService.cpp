/*
 * Offers two ways to run a transfer: queued on the shared network thread, or blocking on the
 * caller's. Send pairs a request with a listener that writes to its inbox, and the request stays
 * in m_pending until Poll has delivered its completion. StartTransfer skips the inbox, so its
 * listener is called directly by the thread that runs or completes the transfer. Perform uses
 * neither the network thread nor the pending list.
 */
#include "engine/web/WebService.h"

#include "engine/FrameWake.h"
#include "engine/web/WebNetwork.h"

namespace engine {
namespace {

// Hands network-thread reports to a request's inbox, where Poll picks them up.
class InboxListener : public WebTransferListener {
public:
    explicit InboxListener(std::shared_ptr<WebRequest::Inbox> inbox) : m_inbox(std::move(inbox)) {}
    void OnProgress(const WebProgress& progress) override {
        std::lock_guard lock(m_inbox->mutex);
        // Each report overwrites the one before, so a Poll after several reports delivers only the
        // newest counts.
        m_inbox->progress = progress;
        m_inbox->progressChanged = true;
    }
    void OnComplete(WebResult result) override {
        {
            std::lock_guard lock(m_inbox->mutex);
            m_inbox->result = std::move(result);
            m_inbox->finished = true;
        }
        // Whoever waits for this answer goes on in the next frame, which need not wait its turn.
        WakeFrameLoop();
    }

private:
    std::shared_ptr<WebRequest::Inbox> m_inbox;
};

// Keeps the final result for Perform; it needs no lock because the listener is called on the
// thread that later reads it.
class ResultListener : public WebTransferListener {
public:
    void OnProgress(const WebProgress&) override {}
    void OnComplete(WebResult result) override { m_result = std::move(result); }
    WebResult m_result;
};

} // namespace

WebService::WebService() : m_network(std::make_shared<WebNetwork>()) {}

// The network is stopped first, so its threads no longer report when the leftover inboxes are
// read. Requests that callers still hold then read as done, but their handlers are not called.
WebService::~WebService() {
    m_network->Stop();
    std::vector<std::shared_ptr<WebRequest>> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        pending.swap(m_pending);
    }
    for (auto& request : pending) {
        std::lock_guard lock(request->m_inbox->mutex);
        request->m_result = std::move(request->m_inbox->result);
        request->m_done = true;
    }
}

std::shared_ptr<WebRequest> WebService::Send(WebRequestOptions options) {
    // The options are copied because both the request and the transfer keep them. Plain new is
    // used since make_shared cannot reach the private constructor.
    std::shared_ptr<WebRequest> request(new WebRequest(options, m_network));
    request->m_transferId = m_network->Start(
        std::move(options), std::make_shared<InboxListener>(request->m_inbox), request->m_cancelled);
    std::lock_guard lock(m_pendingMutex);
    // The transfer may already have finished by now; its result waits in the inbox until the next
    // Poll.
    m_pending.push_back(request);
    return request;
}

std::shared_ptr<WebRequest> WebService::Get(std::string url) {
    WebRequestOptions options;
    options.url = std::move(url);
    return Send(std::move(options));
}

std::shared_ptr<WebRequest> WebService::Download(std::string url, std::filesystem::path file,
                                                 std::string expectedMd5) {
    WebRequestOptions options;
    options.url = std::move(url);
    options.destination = std::move(file);
    options.expectedMd5 = std::move(expectedMd5);
    return Send(std::move(options));
}

std::shared_ptr<WebRequest> WebService::PostForm(std::string url, std::vector<WebFormField> fields,
                                                 std::vector<WebFormFile> files) {
    WebRequestOptions options;
    options.url = std::move(url);
    options.method = WebMethod::Post;
    options.formFields = std::move(fields);
    options.formFiles = std::move(files);
    return Send(std::move(options));
}

void WebService::Poll() {
    std::vector<std::shared_ptr<WebRequest>> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        // Working on a copy leaves the list unlocked while handlers run, so a handler may call
        // Send. The new request is first delivered in a later Poll.
        pending = m_pending;
    }
    bool anyDone = false;
    for (auto& request : pending)
        anyDone = request->Deliver() || anyDone;
    if (!anyDone)
        return;
    std::lock_guard lock(m_pendingMutex);
    // Tests each request's own m_done instead of replacing the list, so requests added by handlers
    // during this pass are kept.
    std::erase_if(m_pending, [](const std::shared_ptr<WebRequest>& request) { return request->m_done; });
}

std::size_t WebService::PendingCount() const {
    std::lock_guard lock(m_pendingMutex);
    return m_pending.size();
}

std::size_t WebService::ActiveTransfers() const {
    return m_network->ActiveCount();
}

std::uint64_t WebService::StartTransfer(WebRequestOptions options,
                                        std::shared_ptr<WebTransferListener> listener,
                                        std::shared_ptr<std::atomic<bool>> cancelled) {
    return m_network->Start(std::move(options), std::move(listener), std::move(cancelled));
}

void WebService::CancelTransfer(std::uint64_t id) {
    m_network->Cancel(id);
}

// Drives one transfer to its end on the calling thread. A failed Begin still goes through
// Complete, which hands the listener the result returned here.
WebResult WebService::Perform(WebRequestOptions options) {
    auto listener = std::make_shared<ResultListener>();
    Transfer transfer(std::move(options), listener, std::make_shared<std::atomic<bool>>(false));
    if (!transfer.Begin()) {
        transfer.Complete();
    } else if (CURL* easy = transfer.Easy()) {
        transfer.Complete(curl_easy_perform(easy));
    } else {
        // StepLocal does the reading itself, so the empty body repeats it until the local source
        // is complete or failed.
        while (!transfer.StepLocal()) {
        }
        transfer.Complete();
    }
    return std::move(listener->m_result);
}

} // namespace engine
