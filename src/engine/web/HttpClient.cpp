/*
 * Runs one download per client and lets its callbacks through a shared gate. DownloadFileAsync
 * claims the gate, hands the request to the network together with a listener that holds the gate
 * and the handlers, then records the transfer id. The listener passes progress and completion
 * through Gate::Run, which drops them once the gate is closed. CancelAsync closes the gate first
 * and then cancels at the network. The gate is shared, so a late report still finds it after the
 * client is gone.
 */
#include "engine/web/HttpClient.h"

#include "engine/Log.h"
#include "engine/web/WebNetwork.h"
#include "engine/web/WebService.h"
#include "engine/web/WebUrl.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace engine {

// Lets callbacks through until closed. Closing waits for a callback in flight on another thread, so
// after Close() returns nothing of the client can be called any more.
struct HttpClient::Gate {
    std::mutex mutex;
    std::condition_variable idle;
    bool closed = false;
    bool busy = false;
    bool started = false;
    // Stays 0 until Start has returned an id; CancelAsync takes 0 as nothing to cancel yet.
    std::uint64_t transferId = 0;
    // The thread inside a handler now; a default id means none, which is what Close waits for.
    std::thread::id runner;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    template <class F>
    void Run(F&& callback, bool last) {
        {
            std::unique_lock lock(mutex);
            if (closed)
                return;
            runner = std::this_thread::get_id();
        }
        // The handler runs without the mutex, so it may call IsBusy or CancelAsync on its own
        // client without a deadlock.
        try {
            callback();
        } catch (const std::exception& error) {
            log::Error(std::string("web: download client handler failed: ") + error.what());
        }
        std::lock_guard lock(mutex);
        runner = std::thread::id();
        if (last)
            busy = false;
        idle.notify_all();
    }

    void Close() {
        std::unique_lock lock(mutex);
        closed = true;
        busy = false;
        cancelled->store(true);
        // Called from inside a handler: waiting would never end, because runner is cleared only
        // after that handler returns.
        if (runner == std::this_thread::get_id())
            return;
        idle.wait(lock, [this] { return runner == std::thread::id(); });
    }
};

namespace {

class ClientListener : public WebTransferListener {
public:
    ClientListener(std::shared_ptr<HttpClient::Gate> gate, HttpClient::ProgressChangedHandler progress,
                   HttpClient::CompletedHandler completed)
        : m_gate(std::move(gate)), m_progress(std::move(progress)), m_completed(std::move(completed)) {}
    void OnProgress(const WebProgress& progress) override {
        if (m_progress)
            m_gate->Run([&] { m_progress(progress); }, false);
    }
    void OnComplete(WebResult result) override {
        // Goes through the gate even without a completion handler, because the last run is what
        // clears busy.
        m_gate->Run(
            [&] {
                if (m_completed)
                    m_completed(result);
            },
            true);
    }

private:
    std::shared_ptr<HttpClient::Gate> m_gate;
    HttpClient::ProgressChangedHandler m_progress;
    HttpClient::CompletedHandler m_completed;
};

} // namespace

HttpClient::HttpClient(WebService& service)
    : m_network(service.Network()), m_gate(std::make_shared<Gate>()) {}

HttpClient::~HttpClient() {
    Dispose();
}

void HttpClient::SetProgressChanged(ProgressChangedHandler handler) {
    m_progressChanged = std::move(handler);
}

void HttpClient::SetCompleted(CompletedHandler handler) {
    m_completed = std::move(handler);
}

bool HttpClient::DownloadFileAsync(const std::string& url, const std::filesystem::path& file,
                                   const std::string& expectedMd5, const WebTimeouts& timeouts,
                                   bool syncFolder, bool resume, bool resumeFresh) {
    {
        // Test and claim share one lock, so only one of two simultaneous calls starts. The claim
        // is not undone on failure: a client whose start failed cannot be used again.
        std::lock_guard lock(m_gate->mutex);
        if (m_gate->closed || m_gate->started)
            return false;
        m_gate->started = true;
        m_gate->busy = true;
    }
    auto network = m_network.lock();
    if (!network) {
        log::Error("web: download client used after the web service stopped: " + UrlForLog(url));
        std::lock_guard lock(m_gate->mutex);
        m_gate->busy = false;
        return false;
    }
    WebRequestOptions options;
    options.url = url;
    options.destination = file;
    options.expectedMd5 = expectedMd5;
    options.timeouts = timeouts;
    options.syncFolder = syncFolder;
    // Without a digest there is nothing to name or recognise an unfinished body by, so resume is
    // dropped.
    options.resume = resume && !expectedMd5.empty();
    options.resumeFresh = resumeFresh;
    auto listener = std::make_shared<ClientListener>(m_gate, m_progressChanged, m_completed);
    std::uint64_t id = network->Start(std::move(options), std::move(listener), m_gate->cancelled);
    bool closedMeanwhile = false;
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->transferId = id;
        closedMeanwhile = m_gate->closed;
    }
    // A cancel that came before the id was stored saw 0 and could not reach the network, so it is
    // made up for here.
    if (closedMeanwhile)
        network->Cancel(id);
    return true;
}

void HttpClient::CancelAsync() {
    // Closing comes before reading the id: either the id is already there, or DownloadFileAsync
    // sees the closed gate when it stores it.
    m_gate->Close();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_gate->mutex);
        id = m_gate->transferId;
    }
    // The cancel flag already stops the transfer at its next callback; this frees it sooner.
    if (id != 0)
        if (auto network = m_network.lock())
            network->Cancel(id);
}

void HttpClient::Dispose() {
    CancelAsync();
}

bool HttpClient::IsBusy() const {
    std::lock_guard lock(m_gate->mutex);
    return m_gate->busy;
}

} // namespace engine
