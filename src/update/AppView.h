#pragma once
// AppView: the start-up panel's view of the hot update (bar, percentage, status line, failure box with
// its retry button), forwarding the update messages to the scripts once they run.

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "engine/Routine.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Slider;
class Text;
} // namespace engine

namespace hall {

/// What the panel shows, for mirrors of it (the terminal progress line).
struct AppViewState {
    float bar = 0;           ///< 0-1
    std::string percentage;  ///< "42%" or empty
    std::string status;      ///< the status line
    std::string currentFile; ///< the file being fetched or unpacked (from "UpdateMessage")
    std::string speed;       ///< "12.00 kb/s" of the last progress report
    int filesDone = 0;       ///< files of the download pass finished ("UpdateDownload")
    int filesTotal = 0;      ///< files of the pass ("UpdateStart")
    /// Bytes of the finished files plus those of the file in progress, and the sizes known so far
    /// (sizes arrive with each file's first progress report).
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    bool failureShown = false; ///< the failure box is visible
    std::string failureText;   ///< its text
    bool forwarding = false;   ///< the scripts own the screens
};

/// The view of the update messages on "GlobalGenerator".
class AppView : public View {
public:
    /// "UpdateMessage", "UpdateExtract", "UpdateDownload", "UpdateProgress", "UpdateFaild",
    /// "UpdateStart", "UpdateFinish" (a new list on every use).
    static std::vector<std::string> MessageList();

    void OnMessage(IMessage& message) override;
    void UpdateExtract(const std::any& data);
    void UpdateDownload(const std::string& data);
    void UpdateProgress(const std::any& data);
    void UpdateFaild(const std::any& data);
    void UpdateStart(const std::any& data);
    void UpdateFinish();
    void UpdateMessage(const std::string& data);

    /// The failure box's button: next resource server, a new pass run by this view, box hidden.
    void Retry();
    /// True when the failure box exists (its button can retry).
    bool HasFailureBox() const { return UpdateMessageBox.Get() != nullptr; }

    const AppViewState& State() const { return m_state; }
    /// Called after every change of State(); one observer (the host's terminal mirror).
    static void SetObserver(std::function<void(AppView&)> observer);
    /// The live view, or null.
    static AppView* Current() { return s_current.Get(); }

    engine::Handle<engine::GameObject> LoadObj;
    engine::Handle<engine::GameObject> UpdateMessageBox;
    engine::Handle<engine::GameObject> tx;
    engine::Handle<engine::Text> text_tx;
    engine::Handle<engine::Slider> slider;
    engine::Handle<engine::Text> tips;
    engine::Handle<engine::Text> progressText;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool GateOpen() const;
    void Forward(const std::string& function, const std::vector<binding::Value>& args);
    void SetBar(float value);
    void SetTips(const std::string& text);
    void SetPercentage(const std::string& text);
    void Changed();
    static engine::Routine AutoRetry(engine::Handle<AppView> self);

    void CountBytes();

    AppViewState m_state;
    std::int64_t m_finishedBytes = 0; // files of the pass done
    std::int64_t m_fileReceived = 0;  // the file in progress
    std::int64_t m_fileTotal = 0;
    static inline engine::Handle<AppView> s_current;
};

/// Integer part of value x 100 followed by "%", value clamped to 0-1 (NaN reads as 0).
std::string PercentText(float value);

} // namespace hall
