/*
 * Carries one request from its URL into a sink and ends it with one completion report. Begin opens
 * the sink and sets up either a curl handle or a local source. An HTTP body then arrives through
 * OnData, a local one through repeated StepLocal calls; both write to the sink and tell progress
 * through Report. Failures on the way leave their text in m_failure, and Complete weighs
 * cancellation, that text, the curl code and the status to build the result.
 */
#include "engine/web/Transfer.h"

#include "engine/Log.h"

#include <exception>
#include <system_error>

namespace engine {
namespace {

constexpr std::size_t kMaxErrorBody = 64 * 1024;
constexpr std::size_t kLocalChunk = 64 * 1024;
// One local step reads at most 4 pieces of 64 KB, 256 KB in all, before it returns to its caller.
constexpr int kLocalChunksPerStep = 4;
constexpr long kFileReceiveBuffer = 256 * 1024;
constexpr std::int64_t kReportEveryBytes = 256 * 1024;
constexpr std::chrono::milliseconds kReportEvery{100};

bool IsSuccessStatus(long status) {
    return status >= 200 && status < 300;
}

} // namespace

void InitWebGlobal() {
    // Thread-safe static initialisation: the first caller runs the global set-up, others wait for it.
    static const bool ready = [] {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            log::Error(std::string("web: global set-up of the transfer library failed: ") +
                       curl_easy_strerror(code));
        return code == CURLE_OK;
    }();
    (void)ready;
}

Transfer::Transfer(WebRequestOptions options, std::shared_ptr<WebTransferListener> listener,
                   std::shared_ptr<std::atomic<bool>> cancelled)
    : m_options(std::move(options)), m_listener(std::move(listener)), m_cancelled(std::move(cancelled)) {}

// The handle goes first, because it still refers to the form and the header list.
Transfer::~Transfer() {
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_mime)
        curl_mime_free(m_mime);
    if (m_headers)
        curl_slist_free_all(m_headers);
}

// On false the reason is in m_failure and the listener has not been told; that is left to
// Complete.
bool Transfer::Begin() {
    WebUrlTarget target = ParseWebUrl(m_options.url);
    if (target.kind == WebUrlKind::Invalid) {
        m_failure = target.error;
        return false;
    }
    // An empty destination means a memory sink. A file sink gets a resume digest only for HTTP,
    // because a local source is read from its first byte and could not continue an unfinished
    // body.
    if (m_options.destination.empty())
        m_sink = std::make_unique<BodySink>(m_options.maxMemoryBytes);
    else
        m_sink = std::make_unique<BodySink>(
            m_options.destination, m_options.syncFolder,
            m_options.resume && target.kind == WebUrlKind::Http ? m_options.expectedMd5 : std::string(),
            m_options.resumeFresh);

    if (target.kind == WebUrlKind::Http) {
        // The sink first: what it already holds decides the range asked for.
        if (!m_sink->Open(m_failure))
            return false;
        return SetUpEasy();
    } else {
        if (m_options.method != WebMethod::Get) {
            m_failure = "only GET reads file and archive URLs";
            return false;
        }
        m_local = OpenLocalSource(target, m_failure);
        if (!m_local)
            return false;
        m_progress.totalToReceive = m_local->Size();
        m_progress.totalToSend = 0;
    }
    // For local sources the sink is opened last, so a missing source does not create the target's
    // folders.
    return m_sink->Open(m_failure);
}

// Needs the sink opened before, since ResumeFrom decides whether a range is asked for. The handle
// keeps pointers to this object and its error buffer, so the transfer must not move while the
// handle lives.
bool Transfer::SetUpEasy() {
    InitWebGlobal();
    m_easy = curl_easy_init();
    if (!m_easy) {
        m_failure = "cannot create a transfer handle";
        return false;
    }
    const WebTimeouts& limits = m_options.timeouts;
    CURLcode code = CURLE_OK;
    // After the first option that fails the rest are skipped, so code still holds that first error
    // when it is checked below.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(m_easy, option, value);
    };
    set(CURLOPT_URL, m_options.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, m_curlError);
    set(CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressCallback);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, m_options.maxRedirects > 0 ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, m_options.maxRedirects);
    // Certificates are always checked; there is deliberately no switch to turn this off.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    set(CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    set(CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    set(CURLOPT_TIMEOUT_MS, limits.totalMs);
    set(CURLOPT_USERAGENT, "hallhost/0.1");
    // A file body is read from the socket in fewer, larger pieces (curl still hands it on in 16 KB ones).
    if (WritesFile())
        set(CURLOPT_BUFFERSIZE, kFileReceiveBuffer);
    // curl copies each header line, so the temporary string may go at once; the list itself must
    // live as long as the handle uses it.
    for (const auto& [name, value] : m_options.headers)
        m_headers = curl_slist_append(m_headers, (name + ": " + value).c_str());
    if (m_headers)
        set(CURLOPT_HTTPHEADER, m_headers);
    if (m_sink && m_sink->ResumeFrom() > 0) {
        // With 1000 bytes on disk this gives "1000-": everything from offset 1000, the first byte
        // still missing.
        m_rangeRequest = std::to_string(m_sink->ResumeFrom()) + "-";
        set(CURLOPT_RANGE, m_rangeRequest.c_str());
    }
    if (code != CURLE_OK) {
        m_failure = std::string("transfer set-up failed: ") + curl_easy_strerror(code);
        return false;
    }
    if (m_options.method == WebMethod::Post) {
        if (!m_options.formFields.empty() || !m_options.formFiles.empty()) {
            if (!SetUpForm())
                return false;
            code = curl_easy_setopt(m_easy, CURLOPT_MIMEPOST, m_mime);
        } else {
            // A POST without fields still needs a body setting: the empty string makes it a POST
            // of length zero.
            code = curl_easy_setopt(m_easy, CURLOPT_COPYPOSTFIELDS, "");
        }
        if (code != CURLE_OK) {
            m_failure = std::string("transfer set-up failed: ") + curl_easy_strerror(code);
            return false;
        }
    } else {
        m_progress.totalToSend = 0;
    }
    return true;
}

// Builds the multipart form, plain fields first and then files. The form is kept in m_mime from
// the start, so the destructor frees it even when this returns false halfway.
bool Transfer::SetUpForm() {
    m_mime = curl_mime_init(m_easy);
    for (const WebFormField& field : m_options.formFields) {
        curl_mimepart* part = curl_mime_addpart(m_mime);
        curl_mime_name(part, field.name.c_str());
        // The bytes are copied with their explicit length, so a value may contain zero bytes.
        curl_mime_data(part, field.value.data(), field.value.size());
    }
    for (const WebFormFile& file : m_options.formFiles) {
        curl_mimepart* part = curl_mime_addpart(m_mime);
        curl_mime_name(part, file.name.c_str());
        if (!file.path.empty()) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file.path, ec)) {
                m_failure = "form file not found: " + file.path.string();
                return false;
            }
            // Only the path is noted here; curl reads the content while sending, so the file must
            // stay in place until then.
            if (curl_mime_filedata(part, file.path.c_str()) != CURLE_OK) {
                m_failure = "cannot read form file: " + file.path.string();
                return false;
            }
        } else {
            curl_mime_data(part, file.bytes.data(), file.bytes.size());
        }
        // The name told to the server: the given one, else the last part of the path ("/a/b.txt"
        // gives "b.txt"), else the field's name.
        std::string fileName = !file.fileName.empty() ? file.fileName
                               : !file.path.empty()   ? file.path.filename().string()
                                                      : file.name;
        curl_mime_filename(part, fileName.c_str());
        curl_mime_type(part,
                       file.contentType.empty() ? "application/octet-stream" : file.contentType.c_str());
    }
    return true;
}

// Returning anything but size * count makes curl stop the transfer with a write error; OnData
// returns 0 for that.
size_t Transfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->OnData(data, size * count);
}

// curl calls this also while no data moves, so a stalled transfer still notices a cancel. A return
// other than 0 aborts it.
int Transfer::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->IsCancelRequested())
        return 1;
    // Works on a copy, because Report compares the new values with m_progress to drop repeats.
    WebProgress progress = transfer->m_progress;
    long status = 0;
    curl_easy_getinfo(transfer->m_easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    // Only the length of a successful answer counts: an error page or a redirect is not the body.
    if (IsSuccessStatus(status) &&
        curl_easy_getinfo(transfer->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        progress.totalToReceive = length >= 0 ? length + transfer->RangeOffset(status) : -1;
    // Once the body flows, what arrived since the last report (OnData tells only some pieces).
    if (transfer->m_sink && transfer->m_statusChecked && !transfer->m_errorStatus)
        progress.bytesReceived = transfer->m_sink->Size();
    if (transfer->m_options.method == WebMethod::Post) {
        progress.bytesSent = ulNow;
        // Uses the total if curl knows it, else what was sent so far, else -1 for unknown: total 0
        // with 300 sent gives 300, and 0 with 0 gives -1.
        progress.totalToSend = ulTotal > 0 ? ulTotal : (ulNow > 0 ? ulNow : -1);
    }
    transfer->Report(progress);
    return 0;
}

size_t Transfer::OnData(const char* data, size_t size) {
    if (IsCancelRequested())
        return 0;
    // Decided once, at the first piece of the body, when the answer's status is known. It must
    // come before any write, since it chooses between the sink and the error page.
    if (!m_statusChecked) {
        m_statusChecked = true;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
        m_errorStatus = !IsSuccessStatus(m_status);
        // The rest was asked for but the whole file comes: it is read from its first byte.
        if (!m_errorStatus && m_sink->ResumeFrom() > 0 && m_status != 206 && !m_sink->Restart(m_failure))
            return 0;
        curl_off_t announced = -1;
        if (!m_errorStatus &&
            curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
            m_sink->Expect(announced);
    }
    if (m_errorStatus) {
        // An error page is kept for the result, never written into the target file.
        std::size_t room = kMaxErrorBody - std::min(kMaxErrorBody, m_errorBody.size());
        // With 60 KB kept, a 16 KB piece adds only 4 KB and later ones nothing. The full size is
        // returned all the same, so curl reads on and Complete can report the HTTP status.
        m_errorBody.append(data, std::min(room, size));
        return size;
    }
    if (!m_sink->Write(data, size, m_failure))
        return 0;
    WebProgress progress = m_progress;
    progress.bytesReceived = m_sink->Size();
    // The announced length of a range answer covers only the rest, so the offset is added to
    // compare it with the sink's whole size.
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        progress.totalToReceive = length >= 0 ? length + RangeOffset(m_status) : -1;
    // The pieces are 16 KB at most: between the first and the last, one report per 256 KB or per
    // 100 ms is told, and the progress callback tells what arrived in between.
    const bool complete = progress.totalToReceive >= 0 && progress.bytesReceived >= progress.totalToReceive;
    // m_progress holds what was last recorded by Report, so reports from the progress callback
    // also move the point that the 256 KB are counted from.
    const bool due = !m_reportedAny || complete || progress.totalToReceive != m_progress.totalToReceive ||
                     progress.bytesReceived - m_progress.bytesReceived >= kReportEveryBytes ||
                     std::chrono::steady_clock::now() - m_reportedAt >= kReportEvery;
    if (due)
        Report(progress);
    return size;
}

// True means there is nothing more to read, whether by end, cancel or failure; Complete tells
// these apart by the cancel flag and m_failure. False asks for another step.
bool Transfer::StepLocal() {
    char buffer[kLocalChunk];
    for (int i = 0; i < kLocalChunksPerStep; ++i) {
        if (IsCancelRequested())
            return true;
        std::int64_t got = m_local->Read(buffer, sizeof buffer);
        if (got < 0) {
            m_failure = m_local->Error();
            return true;
        }
        if (got == 0)
            return true;
        if (!m_sink->Write(buffer, static_cast<std::size_t>(got), m_failure))
            return true;
        WebProgress progress = m_progress;
        progress.bytesReceived = m_sink->Size();
        Report(progress);
    }
    return false;
}

void Transfer::Report(WebProgress progress) {
    if (m_reportedAny && progress == m_progress)
        return;
    // Before the answer's headers there is nothing to tell.
    if (progress.bytesReceived == 0 && progress.totalToReceive < 0 && progress.bytesSent <= 0)
        return;
    // Recorded before the handler runs, so a handler that throws does not get the same values
    // again.
    m_progress = progress;
    m_reportedAny = true;
    m_reportedAt = std::chrono::steady_clock::now();
    if (m_finished)
        return;
    try {
        m_listener->OnProgress(m_progress);
    } catch (const std::exception& error) {
        log::Error(std::string("web: progress handler failed: ") + error.what());
    }
}

// The order of the cases matters. A cancel makes curl return an error as well, so it is tested
// first; a failed sink write shows up in curl as a general write error, so the precise text in
// m_failure goes before the code.
void Transfer::Complete(CURLcode code) {
    WebResult result;
    // Read again here, because an answer without a body never reached OnData.
    if (m_easy)
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
    result.status = m_status;
    if (IsCancelRequested()) {
        result.cancelled = true;
        result.error = "cancelled";
    } else if (!m_failure.empty()) {
        result.error = m_failure;
    } else if (code != CURLE_OK) {
        result.error = m_curlError[0] ? std::string(m_curlError) : std::string(curl_easy_strerror(code));
        result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    } else if (m_easy && !IsSuccessStatus(m_status)) {
        result.error = "HTTP " + std::to_string(m_status);
        result.body = std::move(m_errorBody);
    } else if (m_local && m_sink->Size() != m_local->Size()) {
        // The size was taken when the source was opened. A file of 1000 bytes cut to 600 while
        // being read ends here, before Commit, and the target keeps its old content.
        result.error = "file changed while it was read";
    } else {
        std::string error;
        if (m_sink->Commit(m_options.expectedMd5, error)) {
            result.succeeded = true;
            result.body = m_sink->TakeBody();
        } else {
            // The wording counts: a text that begins with "MD5 mismatch" makes the body be
            // discarded below and not kept for resuming.
            result.error = error;
        }
    }
    // There is no sink when the URL was invalid; m_failure is set then, so the cases above that
    // use the sink are not reached.
    if (!result.succeeded && m_sink) {
        // A resumable body that stopped short is kept for the next attempt; one the server cannot
        // continue (416) or that failed its digest is not.
        if (m_status == 416 || result.error.rfind("MD5 mismatch", 0) == 0)
            m_sink->Discard();
        else
            m_sink->Suspend();
    }
    if (result.succeeded && m_progress.totalToReceive < 0 && m_local)
        m_progress.totalToReceive = m_progress.bytesReceived;
    result.progress = m_progress;
    Finish(std::move(result));
}

// An empty error means a cancel and sets the shared flag. Otherwise the text becomes the failure,
// unless an earlier one is already there, which is nearer to the cause.
void Transfer::Abort(const std::string& error) {
    if (!error.empty() && m_failure.empty())
        m_failure = error;
    if (error.empty() && m_cancelled)
        m_cancelled->store(true);
    Complete(CURLE_OK);
}

void Transfer::Finish(WebResult result) {
    if (m_finished)
        return;
    // Set before the call, so that a handler which leads back here does not get a second
    // completion, and Report tells no more progress.
    m_finished = true;
    try {
        m_listener->OnComplete(std::move(result));
    } catch (const std::exception& error) {
        log::Error(std::string("web: completion handler failed: ") + error.what());
    }
}

} // namespace engine
