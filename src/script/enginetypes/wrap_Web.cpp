// Script registration of web fetches (module "Engine"): WWW (a fetch started when made), WWWForm
// (fields and files of a multipart POST) and WebRequest (made first, sent when the script says).
// Fetches run on the engine's network thread and complete on the main thread between frames; a
// fetch the script lets go of before it ends is cancelled.

#include "binding/Binding.h"
#include "engine/Engine.h"
#include "engine/assets/Texture2D.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"
#include "engine/web/WebTypes.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall::enginetypes {

namespace {

// Looks the engine up on each call and keeps nothing, so a script that runs without an engine gets
// an error instead of a stale reference.
engine::WebService& Web() {
    engine::Engine* e = engine::Engine::Current();
    if (!e)
        throw std::runtime_error("no engine is running");
    return e->Web();
}

// --- WWWForm ---
struct WebForm {
    // Texts and files are kept apart, so the order between a field and a file is not recorded,
    // only the order within each list.
    std::vector<engine::WebFormField> fields;
    std::vector<engine::WebFormFile> files;

    /// A number value is sent as its text.
    void AddField(std::string name, std::string value) {
        // Appends without looking for the name: adding "id" twice gives two fields.
        fields.push_back({std::move(name), std::move(value)});
    }
    void AddBinaryData(std::string name, std::vector<std::uint8_t> bytes, std::optional<std::string> fileName,
                       std::optional<std::string> mimeType) {
        engine::WebFormFile file;
        file.name = std::move(name);
        file.bytes.assign(bytes.begin(), bytes.end());
        // Uses file.name because name has already been moved from. A file added as "photo" without
        // a file name becomes "photo.dat".
        file.fileName = fileName.value_or(file.name + ".dat");
        file.contentType = mimeType.value_or("application/octet-stream");
        files.push_back(std::move(file));
    }
    // Counts files as well: two fields and one file give 3.
    int FieldCount() const { return static_cast<int>(fields.size() + files.size()); }
};
using FormB = binding::ClassBuilder<WebForm>;
const binding::Member kFormMembers[] = {
    FormB::Constructor<>(),
    FormB::Method<&WebForm::AddField>("AddField"),
    FormB::Method<&WebForm::AddBinaryData>("AddBinaryData"),
    FormB::ReadOnly<&WebForm::FieldCount>("fieldCount"),
};

// --- the common part of WWW and WebRequest ---
struct Fetch {
    // Filled in before Start, which passes it to Send. The url and method are still read from here
    // afterwards.
    engine::WebRequestOptions options;
    // Null until Start succeeds; the methods below take that as "not sent yet".
    std::shared_ptr<engine::WebRequest> request;
    std::shared_ptr<engine::Texture2D> texture; // decoded once

    Fetch() = default;
    // A copy would share the request, and the first of the two to be destroyed would cancel it for
    // the other.
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;
    // Cancels only a fetch still under way. The destructor is not virtual, so an object must be
    // owned through its own type, as NewWWW and NewGet do, and not through a pointer to Fetch.
    ~Fetch() {
        if (request && !request->IsDone())
            request->Cancel();
    }
    void Start() {
        // One object makes one fetch. If Web() or Send throws, request stays null and Start can be
        // called again.
        if (request)
            throw std::logic_error("the request was sent already");
        request = Web().Send(options);
    }
    bool IsDone() const { return request && request->IsDone(); }
    float Progress() const { return request ? request->DownloadProgress() : 0.0f; }
    /// nil while running and on success, else why the fetch failed.
    std::optional<std::string> Error() const {
        // A request not yet sent also gives nil, so a script has to look at isDone before it takes
        // nil for success.
        if (!IsDone() || request->Succeeded())
            return std::nullopt;
        const engine::WebResult& r = request->Result();
        // The engine's message wins; without one, the text tells a cancelled fetch from another
        // failure.
        return r.error.empty() ? std::string(r.cancelled ? "cancelled" : "failed") : r.error;
    }
    // Empty until the fetch is done. Success is not required, so the body that came with an error
    // status can be read as well.
    std::string Body() const { return IsDone() ? request->Result().body : std::string(); }
    long Status() const { return IsDone() ? request->Result().status : 0; }
    std::shared_ptr<engine::Texture2D> Texture() {
        // Decoded on the first read after success and kept. A body that does not look like an
        // image leaves texture null, so the test runs again on the next read.
        if (!texture && IsDone() && request->Succeeded()) {
            const std::string& body = request->Result().body;
            // A view of the body, not a copy; it stays valid because request keeps the result
            // alive.
            std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()),
                                                body.size());
            if (engine::Texture2D::LooksLikeImage(bytes))
                texture = engine::Texture2D::Decode(bytes, "www");
        }
        return texture;
    }
    // Does what the destructor does but keeps the object, so its state can still be read
    // afterwards.
    void Abort() {
        if (request && !request->IsDone())
            request->Cancel();
    }
    // Copies both lists: a form changed later does not alter this request, and one form can serve
    // several. It also makes the request a POST.
    void UseForm(const WebForm& form) {
        options.method = engine::WebMethod::Post;
        options.formFields = form.fields;
        options.formFiles = form.files;
    }
};

// --- WWW ---
struct WWW : Fetch {};
// The url and form have to be in place before Start, which sends at once. Without a form the
// method keeps its default. If Start throws, the object is freed and the script gets none.
std::unique_ptr<WWW> NewWWW(std::string url, const WebForm* form) {
    auto www = std::make_unique<WWW>();
    www->options.url = std::move(url);
    if (form)
        www->UseForm(*form);
    www->Start();
    return www;
}
std::string WWWUrl(const WWW& w) {
    return w.options.url;
}
bool WWWDone(const WWW& w) {
    return w.IsDone();
}
float WWWProgress(const WWW& w) {
    return w.Progress();
}
std::optional<std::string> WWWError(const WWW& w) {
    return w.Error();
}
std::string WWWText(const WWW& w) {
    return w.Body();
}
// The body is held in a local because Body returns a new string on each call; begin and end must
// come from the same one.
std::vector<std::uint8_t> WWWBytes(const WWW& w) {
    const std::string body = w.Body();
    return {body.begin(), body.end()};
}
// Not const, since the first read stores the decoded texture.
std::shared_ptr<engine::Texture2D> WWWTexture(WWW& w) {
    return w.Texture();
}
void WWWDispose(WWW& w) {
    w.Abort();
}
using WWWB = binding::ClassBuilder<WWW>;
const binding::Member kWWWMembers[] = {
    WWWB::Static<&NewWWW>("New"),         WWWB::ReadOnly<&WWWUrl>("url"),
    WWWB::ReadOnly<&WWWDone>("isDone"),   WWWB::ReadOnly<&WWWProgress>("progress"),
    WWWB::ReadOnly<&WWWError>("error"),   WWWB::ReadOnly<&WWWText>("text"),
    WWWB::ReadOnly<&WWWBytes>("bytes"),   WWWB::ReadOnly<&WWWTexture>("texture"),
    WWWB::Method<&WWWDispose>("Dispose"),
};

// --- WebRequest ---
struct ScriptWebRequest : Fetch {};
// Sends nothing: timeout and headers can still be set before SendWebRequest.
std::unique_ptr<ScriptWebRequest> NewGet(std::string url) {
    auto r = std::make_unique<ScriptWebRequest>();
    r->options.url = std::move(url);
    return r;
}
// Starts as NewGet does; UseForm then switches the method to POST.
std::unique_ptr<ScriptWebRequest> NewPost(std::string url, const WebForm& form) {
    auto r = NewGet(std::move(url));
    r->UseForm(form);
    return r;
}
std::string RequestUrl(const ScriptWebRequest& r) {
    return r.options.url;
}
std::string RequestMethod(const ScriptWebRequest& r) {
    return r.options.method == engine::WebMethod::Post ? "POST" : "GET";
}
void SetHeader(ScriptWebRequest& r, std::string name, std::string value) {
    // Headers are handed over when the request is sent, so a later one is refused instead of being
    // silently lost.
    if (r.request)
        throw std::logic_error("SetRequestHeader: the request was sent already");
    // A header name or value with a line break would let a script smuggle in more headers.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("SetRequestHeader: the name or value holds a line break or colon");
    // Appends, so setting one name twice leaves two entries.
    r.options.headers.emplace_back(std::move(name), std::move(value));
}
// Whole seconds only: 1500 ms would read as 1.
int Timeout(const ScriptWebRequest& r) {
    return static_cast<int>(r.options.timeouts.totalMs / 1000);
}
void SetTimeout(ScriptWebRequest& r, int seconds) {
    if (seconds < 0)
        throw std::invalid_argument("timeout must be >= 0 seconds (0: no limit)");
    r.options.timeouts.totalMs = static_cast<long>(seconds) * 1000;
}
// Returns the same request, so a script can go on using the result of the call. A second call
// throws in Start.
ScriptWebRequest* Send(ScriptWebRequest& r) {
    r.Start();
    return &r;
}
bool RequestDone(const ScriptWebRequest& r) {
    return r.IsDone();
}
float RequestProgress(const ScriptWebRequest& r) {
    return r.Progress();
}
std::optional<std::string> RequestError(const ScriptWebRequest& r) {
    return r.Error();
}
double ResponseCode(const ScriptWebRequest& r) {
    return static_cast<double>(r.Status());
}
// Failed without an HTTP status, for example when no connection was made. A 404 has a status and
// shows up in HttpError instead.
bool NetworkError(const ScriptWebRequest& r) {
    return r.IsDone() && !r.request->Succeeded() && r.Status() == 0;
}
bool HttpError(const ScriptWebRequest& r) {
    return r.IsDone() && r.Status() >= 400;
}
std::string RequestText(const ScriptWebRequest& r) {
    return r.Body();
}
std::vector<std::uint8_t> RequestBytes(const ScriptWebRequest& r) {
    const std::string body = r.Body();
    return {body.begin(), body.end()};
}
// Can be read while the fetch runs, unlike the body; 0 before sending.
double DownloadedBytes(const ScriptWebRequest& r) {
    return r.request ? static_cast<double>(r.request->Progress().bytesReceived) : 0.0;
}
void Abort(ScriptWebRequest& r) {
    r.Abort();
}
using RequestB = binding::ClassBuilder<ScriptWebRequest>;
const binding::Member kRequestMembers[] = {
    RequestB::Static<&NewGet>("Get"),
    RequestB::Static<&NewPost>("Post"),
    RequestB::ReadOnly<&RequestUrl>("url"),
    RequestB::ReadOnly<&RequestMethod>("method"),
    RequestB::Property<&Timeout, &SetTimeout>("timeout"),
    RequestB::Method<&SetHeader>("SetRequestHeader"),
    RequestB::Method<&Send>("SendWebRequest"),
    RequestB::ReadOnly<&RequestDone>("isDone"),
    RequestB::ReadOnly<&RequestProgress>("downloadProgress"),
    RequestB::ReadOnly<&DownloadedBytes>("downloadedBytes"),
    RequestB::ReadOnly<&RequestError>("error"),
    RequestB::ReadOnly<&ResponseCode>("responseCode"),
    RequestB::ReadOnly<&NetworkError>("isNetworkError"),
    RequestB::ReadOnly<&HttpError>("isHttpError"),
    RequestB::ReadOnly<&RequestText>("text"),
    RequestB::ReadOnly<&RequestBytes>("bytes"),
    RequestB::Method<&Abort>("Abort"),
};

} // namespace

// WWW and WebRequest are registered without a base: Fetch itself is not visible to scripts, and
// its methods reach them through the free functions typed for each class.
void OpenWebTypes(binding::State& state) {
    state.Register(FormB::Describe(kModule, "WWWForm", kFormMembers));
    state.Register(WWWB::Describe(kModule, "WWW", kWWWMembers));
    state.Register(RequestB::Describe(kModule, "WebRequest", kRequestMembers));
}

} // namespace hall::enginetypes
