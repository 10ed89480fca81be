/*
 * Carries network reports over to the thread that polls. Deliver copies what the shared inbox
 * holds into the request's own fields and then calls the handlers, so the values callers read
 * change only there. Cancel goes the other way, through a shared flag and a command to the
 * network.
 */
#include "engine/web/WebRequest.h"

#include "engine/Log.h"
#include "engine/web/WebNetwork.h"
#include "engine/web/WebUrl.h"

#include <algorithm>
#include <exception>

namespace engine {

WebRequest::WebRequest(WebRequestOptions options, std::weak_ptr<WebNetwork> network)
    : m_options(std::move(options)), m_network(std::move(network)) {}

float WebRequest::DownloadProgress() const {
    if (m_done)
        return 1.0f;
    // A total of 0 or less counts as unknown. 250 of 1000 bytes gives 0.25, and 1200 of 1000 is
    // clamped to 1.
    if (m_progress.totalToReceive <= 0)
        return 0.0f;
    double fraction =
        static_cast<double>(m_progress.bytesReceived) / static_cast<double>(m_progress.totalToReceive);
    return static_cast<float>(std::clamp(fraction, 0.0, 1.0));
}

// The flag is set even when the network object is already gone; the weak pointer then simply
// yields nothing to notify.
void WebRequest::Cancel() {
    m_cancelled->store(true);
    if (auto network = m_network.lock())
        network->Cancel(m_transferId);
}

bool WebRequest::Deliver() {
    if (m_done)
        return true;
    WebProgress progress;
    bool changed = false;
    bool finished = false;
    WebResult result;
    {
        std::lock_guard lock(m_inbox->mutex);
        changed = m_inbox->progressChanged;
        m_inbox->progressChanged = false;
        progress = m_inbox->progress;
        finished = m_inbox->finished;
        if (finished)
            result = std::move(m_inbox->result);
    }
    // Handlers run without the inbox lock, so they may cancel or start requests freely.
    if (changed) {
        m_progress = progress;
        if (m_onProgress) {
            try {
                m_onProgress(*this);
            } catch (const std::exception& error) {
                log::Error(std::string("web: progress handler of ") + UrlForLog(m_options.url) +
                           " failed: " + error.what());
            }
        }
    }
    if (!finished)
        return false;
    // Result and final progress are stored before m_done and the handler, so a handler sees a
    // finished request.
    m_result = std::move(result);
    m_progress = m_result.progress;
    m_done = true;
    if (m_onComplete) {
        try {
            m_onComplete(*this);
        } catch (const std::exception& error) {
            log::Error(std::string("web: completion handler of ") + UrlForLog(m_options.url) +
                       " failed: " + error.what());
        }
    }
    return true;
}

} // namespace engine
