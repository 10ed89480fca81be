#include "TerminalProgress.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "update/AppView.h"
#include "update/GameManager.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace hall {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kPlainInterval = std::chrono::seconds(3);

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// Only the file name of a URL or path, without its query.
std::string ShortName(std::string text) {
    if (std::size_t q = text.find('?'); q != std::string::npos)
        text.resize(q);
    if (std::size_t slash = text.rfind('/'); slash != std::string::npos && slash + 1 < text.size())
        text = text.substr(slash + 1);
    return text;
}

} // namespace

bool TerminalProgress::Interactive(ProgressMode mode, bool isTerminal, bool ciSet) {
    switch (mode) {
    case ProgressMode::Always:
        return true;
    case ProgressMode::Never:
        return false;
    default:
        return isTerminal && !ciSet;
    }
}

TerminalProgress::TerminalProgress(engine::Engine& engine, Options options)
    : m_engine(engine), m_options(options) {
    m_interactive = Interactive(m_options.mode, ::isatty(::fileno(m_options.out)) == 1, EnvSet("CI"));
    m_color = m_interactive && !EnvSet("NO_COLOR");
    AppView::SetObserver([this](AppView& view) { OnChange(view); });
    if (m_interactive && m_options.textLog && m_options.mode != ProgressMode::Never) {
        engine::log::SetStderrEnabled(false);
        m_logCallback = engine::log::AddCallback(
            [this](std::string_view message, std::string_view trace, engine::LogType type) {
                OnLog(message, trace, static_cast<int>(type));
            });
    }
    if (m_options.mode == ProgressMode::Never)
        return;
    m_frameHook = m_engine.AddFrameHook(engine::FramePhase::FrameEnd, [this] { OnFrame(); });
    // The start-up update ends in the bootstrap, not in a message: close the line once scripts run.
    m_startedHook = m_engine.AddFrameHook(engine::FramePhase::FrameEnd, [this] {
        GameManager* gm = GameManager::instance();
        if (!gm || gm->BootstrapCount() == 0)
            return;
        m_engine.RemoveFrameHook(m_startedHook);
        m_startedHook = 0;
        std::lock_guard lock(m_outputMutex);
        DrawPending();
        Finish();
        m_lastLine.clear();
        std::fprintf(m_options.out, "hallhost: update done; scripts started\n");
        std::fflush(m_options.out);
    });
}

void TerminalProgress::OnLog(std::string_view message, std::string_view stackTrace, int type) {
    std::string line;
    auto logType = static_cast<engine::LogType>(type);
    if (logType != engine::LogType::Log)
        line.append("[").append(engine::LogTypeName(logType)).append("] ");
    line.append(message);
    if (!stackTrace.empty())
        line.append("\n").append(stackTrace);
    std::lock_guard lock(m_outputMutex);
    // The log line takes the progress line's place; the progress line is drawn again below it.
    std::fprintf(m_options.out, "%s%s\n", m_lineOpen ? "\r\x1b[2K" : "", line.c_str());
    if (m_lineOpen)
        std::fprintf(m_options.out, "%s", m_lastLine.c_str());
    std::fflush(m_options.out);
}

TerminalProgress::~TerminalProgress() {
    AppView::SetObserver(nullptr);
    if (m_logCallback) {
        engine::log::RemoveCallback(m_logCallback);
        engine::log::SetStderrEnabled(true);
    }
    if (m_retryHook)
        m_engine.RemoveFrameHook(m_retryHook);
    if (m_startedHook)
        m_engine.RemoveFrameHook(m_startedHook);
    if (m_frameHook)
        m_engine.RemoveFrameHook(m_frameHook);
    std::lock_guard lock(m_outputMutex);
    Finish();
}

std::string TerminalProgress::FormatLine(const AppViewState& state, int width, bool color) {
    int filled = std::clamp(static_cast<int>(state.bar * static_cast<float>(width)), 0, width);
    std::string line = "[";
    if (color)
        line += "\x1b[32m";
    line += std::string(static_cast<std::size_t>(filled), '#');
    if (color)
        line += "\x1b[0m";
    line += std::string(static_cast<std::size_t>(width - filled), '-');
    line += "] ";
    line += state.percentage.empty() ? std::string("  ") : state.percentage;
    if (!state.status.empty())
        line += " " + state.status;
    if (!state.currentFile.empty())
        line += " " + ShortName(state.currentFile);
    if (!state.speed.empty() && state.status == "Updating...")
        line += " " + state.speed;
    return line;
}

void TerminalProgress::Finish() {
    if (m_lineOpen) {
        std::fputs("\n", m_options.out);
        std::fflush(m_options.out);
        m_lineOpen = false;
    }
}

void TerminalProgress::OnChange(AppView& view) {
    const AppViewState& state = view.State();
    std::lock_guard lock(m_outputMutex);
    m_failureShowing = state.failureShown;
    if (state.failureShown && !m_failurePrinted) {
        m_failurePrinted = true;
        Finish();
        std::fprintf(m_options.out, "hallhost: update failed: %s\n", state.failureText.c_str());
        m_failedForGood = m_options.retriesOnFailure <= 0;
        if (m_options.retriesOnFailure > 0) {
            --m_options.retriesOnFailure;
            std::fprintf(m_options.out, "hallhost: retrying on the next resource server (%d retr%s left)\n",
                         m_options.retriesOnFailure, m_options.retriesOnFailure == 1 ? "y" : "ies");
            // Pressed from a frame hook: never from inside the message that showed the box.
            engine::Handle<AppView> target(&view);
            m_retryHook = m_engine.AddFrameHook(engine::FramePhase::FrameEnd, [this, target] {
                m_engine.RemoveFrameHook(m_retryHook);
                m_retryHook = 0;
                if (AppView* v = target.Get())
                    v->Retry();
            });
        }
        std::fflush(m_options.out);
        return;
    }
    if (!state.failureShown)
        m_failurePrinted = false;
    if (m_options.mode == ProgressMode::Never || state.forwarding || state.status.empty())
        return;
    m_pending = FormatLine(state, m_interactive ? 30 : 20, m_color);
    bool statusChanged = state.status != m_lastStatus;
    m_lastStatus = state.status;
    // A new status is shown at once; changes within one status at most every interval (the frame
    // hook draws the latest one once the interval has passed).
    if (statusChanged)
        DrawPending();
}

void TerminalProgress::DrawPending() {
    if (m_pending.empty())
        return;
    if (m_interactive) {
        m_lastLine = std::move(m_pending);
        std::fprintf(m_options.out, "\r\x1b[2K%s", m_lastLine.c_str());
        m_lineOpen = true;
    } else {
        std::fprintf(m_options.out, "%s\n", m_pending.c_str());
    }
    m_pending.clear();
    m_lastDraw = std::chrono::steady_clock::now();
    std::fflush(m_options.out);
}

void TerminalProgress::OnFrame() {
    std::lock_guard lock(m_outputMutex);
    auto interval = m_interactive
                        ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(kRedrawInterval)
                        : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPlainInterval);
    if (!m_pending.empty() && std::chrono::steady_clock::now() - m_lastDraw >= interval)
        DrawPending();
}

} // namespace hall
