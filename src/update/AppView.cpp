/*
 * Draws the progress of a hot update on the login panel and keeps a copy of what is shown for an
 * outside observer. OnMessage picks a handler by message name. Until the scripts run, handlers
 * change m_state and the widgets, then call Changed() to notify the observer; once GateOpen() is
 * true, the start, progress, download, failure and finish handlers pass their data to the scripts
 * instead. Awake must have registered the messages and Start must have found the widgets, though a
 * missing widget only means that part is not drawn. File progress also lives in the static
 * UpdateFileInfo, which UpdateStart resets for each pass.
 */
#include "update/AppView.h"

#include "core/AppConst.h"
#include "core/Message.h"
#include "core/NotiConst.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "update/DownloadHandler.h"
#include "update/GameManager.h"
#include "update/UpdateFileInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace hall {

namespace {

// The function-local static is built on first use, so an observer can be set before any view
// exists.
std::function<void(AppView&)>& Observer() {
    static std::function<void(AppView&)> observer;
    return observer;
}

// std::clamp would hand NaN back unchanged, so non-finite values are caught first. Infinity
// therefore gives 0 as well, not 1.
float Clamp01(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// any_cast matches the stored type exactly and never converts, so each number type needs its own
// branch. A double is cut toward zero (12.9 gives 12); an empty or foreign value gives 0.
std::int64_t Int64Of(const std::any& value) {
    if (const auto* v = std::any_cast<std::int64_t>(&value))
        return *v;
    if (const auto* v = std::any_cast<int>(&value))
        return *v;
    if (const auto* v = std::any_cast<long>(&value))
        return *v;
    if (const auto* v = std::any_cast<double>(&value))
        return static_cast<std::int64_t>(*v);
    return 0;
}

// Accepts both a std::string and a C string, since a literal put into std::any is stored as const
// char*. A null pointer gives empty text.
std::string TextOf(const std::any& value) {
    if (const auto* s = std::any_cast<std::string>(&value))
        return *s;
    if (const auto* s = std::any_cast<const char*>(&value))
        return *s ? *s : "";
    return {};
}

engine::GameObject* Child(engine::GameObject* root, const char* path) {
    engine::Transform* found = root ? root->transform()->Find(path) : nullptr;
    return found ? found->gameObject() : nullptr;
}

} // namespace

// The cast truncates rather than rounds, so 0.999 still reads "99%".
std::string PercentText(float value) {
    return std::to_string(static_cast<int>(Clamp01(value) * 100.0f)) + "%";
}

std::vector<std::string> AppView::MessageList() {
    return {NotiConst::UPDATE_MESSAGE,  NotiConst::UPDATE_EXTRACT, NotiConst::UPDATE_DOWNLOAD,
            NotiConst::UPDATE_PROGRESS, NotiConst::UPDATE_FAILD,   NotiConst::UPDATE_START,
            NotiConst::UPDATE_FINISH};
}

void AppView::SetObserver(std::function<void(AppView&)> observer) {
    Observer() = std::move(observer);
}

// The newest view to wake becomes Current(), replacing an earlier one.
void AppView::Awake() {
    s_current = engine::Handle<AppView>(this);
    RemoveMessage(this, MessageList());
    RegisterMessage(this, MessageList());
}

// A later view may have taken over s_current already; only the view still registered there clears
// it.
void AppView::OnDestroy() {
    if (s_current.Get() == this)
        s_current.Reset();
}

// Each widget is looked up separately and its handle stays empty when the object is missing. The
// setters check the handles, so m_state is kept up to date even without a panel.
void AppView::Start() {
    engine::GameObject* panel = engine::GameObject::Find("loginPanel");
    if (!panel) {
        engine::log::Warning("AppView: no \"loginPanel\" in the scene; the update is not drawn");
        return;
    }
    LoadObj = engine::Handle<engine::GameObject>(panel);
    engine::GameObject* box = Child(panel, "Camera/UpdateMessageBox");
    UpdateMessageBox = engine::Handle<engine::GameObject>(box);
    if (engine::GameObject* s = Child(panel, "Parent/Slider"))
        slider = engine::Handle<engine::Slider>(s->GetComponent<engine::Slider>());
    if (engine::GameObject* t = Child(panel, "Parent/Text"))
        tips = engine::Handle<engine::Text>(t->GetComponent<engine::Text>());
    if (engine::GameObject* p = Child(panel, "Parent/progressText"))
        progressText = engine::Handle<engine::Text>(p->GetComponent<engine::Text>());
    // Without a box there is no button to wire, and UpdateFaild falls back to retrying by itself.
    if (!box)
        return;
    engine::GameObject* text = Child(panel, "Camera/UpdateMessageBox/Text");
    tx = engine::Handle<engine::GameObject>(text);
    if (text)
        text_tx = engine::Handle<engine::Text>(text->GetComponent<engine::Text>());
    if (engine::GameObject* button = Child(panel, "Camera/UpdateMessageBox/Button"))
        if (auto* b = button->GetComponent<engine::Button>()) {
            // The listener holds a handle instead of `this`, because the button can outlive the
            // view.
            engine::Handle<AppView> self(this);
            b->onClick.AddListener([self] {
                if (AppView* view = self.Get())
                    view->Retry();
            });
        }
}

void AppView::Retry() {
    // The server is switched before the new pass starts, so that the pass uses the new address.
    AppConst::SwitchResourceURL();
    if (GameManager* gm = GameManager::instance())
        gm->OnUpdateResource(this);
    if (engine::GameObject* box = UpdateMessageBox.Get())
        box->SetActive(false);
    m_state.failureShown = false;
    Changed();
}

// Asked anew by each handler that forwards, because the scripts may start in the middle of an
// update.
bool AppView::GateOpen() const {
    return GameManager::instance() && LuaBehaviour::initialize;
}

void AppView::Forward(const std::string& function, const std::vector<binding::Value>& args) {
    if (GameManager* gm = GameManager::instance())
        gm->CallMethod(function, args);
}

// The clamped value goes to the state first, so mirrors see it even when there is no slider.
void AppView::SetBar(float value) {
    m_state.bar = Clamp01(value);
    if (engine::Slider* s = slider.Get())
        s->SetValue(m_state.bar);
}

void AppView::SetTips(const std::string& text) {
    m_state.status = text;
    if (engine::Text* t = tips.Get())
        t->SetText(text);
}

void AppView::SetPercentage(const std::string& text) {
    m_state.percentage = text;
    if (engine::Text* t = progressText.Get())
        t->SetText(text);
}

// Refreshes the forwarding flag before the observer runs, so the observer reads a current one.
// Call it last, after the other state changes.
void AppView::Changed() {
    m_state.forwarding = GateOpen();
    if (auto& observer = Observer())
        observer(*this);
}

void AppView::OnMessage(IMessage& message) {
    const std::string& name = message.Name();
    const std::any& body = message.Body();
    if (name == NotiConst::UPDATE_EXTRACT) {
        UpdateExtract(body);
    } else if (name == NotiConst::UPDATE_FAILD) {
        UpdateFaild(body);
    } else if (name == NotiConst::UPDATE_START) {
        engine::log::Info("  更新开始");
        UpdateStart(body);
    } else if (name == NotiConst::UPDATE_MESSAGE) {
        UpdateMessage(TextOf(body));
    } else if (name == NotiConst::UPDATE_PROGRESS) {
        UpdateProgress(body);
    } else if (name == NotiConst::UPDATE_DOWNLOAD) {
        engine::log::Info("更新下载");
        UpdateDownload(TextOf(body));
    } else if (name == NotiConst::UPDATE_FINISH) {
        engine::log::Info("  更新结束");
        UpdateFinish();
    }
}

// The pair is (total, done): (200, 50) gives 0.25 and "25%". Another body type is ignored. There
// is no gate check here, so unpacking is drawn by this view even while the scripts run.
void AppView::UpdateExtract(const std::any& data) {
    const auto* pair = std::any_cast<std::pair<int, int>>(&data);
    if (!pair)
        return;
    // A total of 0 or less means "at the end".
    float value = pair->first > 0 ? static_cast<float>(pair->second) / static_cast<float>(pair->first) : 1.0f;
    SetBar(value);
    if (progressText.Get() && slider.Get())
        SetPercentage(PercentText(value));
    else
        m_state.percentage = PercentText(value);
    SetTips("Unpacking...");
    Changed();
}

void AppView::UpdateStart(const std::any& data) {
    int count = static_cast<int>(Int64Of(data));
    // With the gate open the scripts do their own counting, and the local counters stay as they
    // are.
    if (GateOpen()) {
        Forward("UpdateStart", {binding::Value(count)});
        return;
    }
    UpdateFileInfo::Reset(count);
    m_state.filesDone = 0;
    m_state.filesTotal = std::max(count, 0);
    // The counters are cleared before CountBytes, which derives both byte figures in m_state from
    // them.
    m_finishedBytes = m_fileReceived = m_fileTotal = 0;
    CountBytes();
    Changed();
}

void AppView::UpdateProgress(const std::any& data) {
    const auto* map = std::any_cast<UpdateProgressData>(&data);
    if (!map)
        return;
    // A missing key gives an empty std::any, which Int64Of reads as 0 and TextOf as empty text.
    auto field = [map](const char* key) {
        auto it = map->find(key);
        return it == map->end() ? std::any() : it->second;
    };
    std::int64_t received = Int64Of(field("BytesReceived"));
    std::int64_t total = Int64Of(field("TotalBytesToReceive"));
    std::string speed = TextOf(field("value"));
    m_state.speed = speed;
    // Negative sizes are stored as 0 so that they cannot lower the byte totals.
    m_fileReceived = std::max<std::int64_t>(received, 0);
    m_fileTotal = std::max<std::int64_t>(total, 0);
    CountBytes();
    if (GateOpen()) {
        engine::log::Info("Updating...   更新下载进度");
        // The scripts receive the values by position: percentage, bytes received, total bytes,
        // speed. The byte counts are the reported ones, not the clamped ones.
        std::vector<std::string> array{std::to_string(Int64Of(field("ProgressPercentage"))),
                                       std::to_string(received), std::to_string(total), speed};
        if (GameManager* gm = GameManager::instance())
            Forward("UpdateProgress", {gm->Scripts().MakeArray(array)});
        return;
    }
    float share = UpdateFileInfo::Share();
    // Takes out what this file added at the last report before adding its new part, so repeated
    // reports do not pile up. With a share of 0.25, CurProgress 0.6 and PreProgress 0.4, a file
    // now at 0.8 gives 0.6 - 0.1 + 0.2 = 0.7.
    UpdateFileInfo::CurProgress -= UpdateFileInfo::PreProgress * share;
    // An unknown total counts as no progress and avoids a division by zero.
    float fraction = total > 0 ? static_cast<float>(received) / static_cast<float>(total) : 0.0f;
    UpdateFileInfo::PreProgress = std::clamp(fraction, 0.0f, 1.0f);
    UpdateFileInfo::CurProgress += share * UpdateFileInfo::PreProgress;
    SetBar(UpdateFileInfo::CurProgress);
    SetTips("Updating...");
    if (progressText.Get())
        SetPercentage(PercentText(UpdateFileInfo::CurProgress));
    else
        m_state.percentage = PercentText(UpdateFileInfo::CurProgress);
    Changed();
}

void AppView::UpdateDownload(const std::string& data) {
    if (GateOpen()) {
        Forward("UpdateDownload", {binding::Value(data)});
        return;
    }
    UpdateFileInfo::DownFileCount += 1;
    // Recomputed from whole files, which also drops rounding errors gathered by the progress
    // reports: 3 of 4 files gives exactly 0.75.
    UpdateFileInfo::CurProgress = UpdateFileInfo::FileCount > 0
                                      ? static_cast<float>(UpdateFileInfo::DownFileCount) /
                                            static_cast<float>(UpdateFileInfo::FileCount)
                                      : 1.0f;
    // The next file has added nothing yet, so its first progress report must subtract nothing.
    UpdateFileInfo::PreProgress = 0;
    m_state.filesDone = UpdateFileInfo::DownFileCount;
    // The last report may have come before the file was complete, so the larger of the two figures
    // is taken as its size.
    m_finishedBytes += std::max(m_fileReceived, m_fileTotal);
    m_fileReceived = m_fileTotal = 0;
    CountBytes();
    Changed();
}

// The total never falls below the bytes done: with 100 finished, 30 received and no known size,
// both figures are 130.
void AppView::CountBytes() {
    m_state.bytesDone = m_finishedBytes + m_fileReceived;
    m_state.bytesTotal = m_finishedBytes + std::max(m_fileReceived, m_fileTotal);
}

// Outside the scripts a failure ends in one of three ways: the box with its retry button, an
// automatic retry while GetResourceURLOver() is false, or a final status line.
void AppView::UpdateFaild(const std::any& data) {
    std::vector<std::string> texts;
    if (const auto* list = std::any_cast<std::vector<std::string>>(&data))
        texts = *list;
    if (GateOpen()) {
        if (GameManager* gm = GameManager::instance())
            Forward("UpdateFaild", {gm->Scripts().MakeArray(texts)});
        return;
    }
    // The second list element is the text for the box; a shorter list or another body type leaves
    // it empty.
    std::string text = texts.size() > 1 ? texts[1] : std::string();
    if (engine::GameObject* box = UpdateMessageBox.Get()) {
        if (engine::Text* label = text_tx.Get())
            label->SetText(text);
        box->SetActive(true);
        m_state.failureShown = true;
        m_state.failureText = text;
    } else if (!AppConst::GetResourceURLOver()) {
        StartRoutine(AutoRetry(engine::Handle<AppView>(this)));
    } else {
        SetTips("Update failed. Please check your network and restart the APP");
    }
    Changed();
}

// Static and given a handle by value, because the view may be destroyed during the wait. The
// handle is copied into the coroutine and checked again after it resumes.
engine::Routine AppView::AutoRetry(engine::Handle<AppView> self) {
    co_await engine::WaitForSeconds{1.0};
    AppView* view = self.Get();
    if (!view)
        co_return;
    AppConst::SwitchResourceURL();
    if (GameManager* gm = GameManager::instance())
        gm->OnUpdateResource(view);
}

void AppView::UpdateFinish() {
    // Done before the gate check, so the percentage disappears whoever owns the screens.
    SetPercentage("");
    if (GateOpen()) {
        Forward("UpdateFinish", {});
        return;
    }
    SetTips("Update complete");
    Changed();
}

// The file name follows a fixed prefix of 8 or 6 characters, so "jiebaoa.lua" gives "a.lua". Text
// with neither prefix clears the name. The substr offsets must match the prefix lengths.
void AppView::UpdateMessage(const std::string& data) {
    // Nothing on the panel; the mirror shows which file is being worked on.
    if (data.rfind("gengxing", 0) == 0)
        m_state.currentFile = data.substr(8);
    else if (data.rfind("jiebao", 0) == 0)
        m_state.currentFile = data.substr(6);
    else
        m_state.currentFile.clear();
    Changed();
}

} // namespace hall
