/*
 * Shows the progress of the update on a stream, as a redrawn terminal line, plain lines or JSON
 * events. AppView changes reach OnChange, which formats the state into m_pending; DrawPending
 * prints it at once for a new status, otherwise OnFrame does so when the interval has passed. Log
 * lines, frame hooks and view changes share the output through m_outputMutex, which is not
 * recursive, so Finish, DrawPending and Say expect the caller to hold it. A failure box is
 * reported once and, if retries remain, its button is pressed from a frame hook.
 */
#include "TerminalProgress.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "update/AppView.h"
#include "update/GameManager.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace hall {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kPlainInterval = std::chrono::seconds(3);
constexpr int kPlainColumns = 100;  // plain lines have no terminal to fit
constexpr int kDefaultColumns = 80; // a terminal that does not tell its width
constexpr int kMaxBar = 30;
constexpr int kMinBar = 10;

// Set by SIGWINCH; the frame hook fits the line again (nothing else is safe in a handler).
std::atomic<bool> g_resized{false};
// The SIGWINCH action found at installation, which the destructor puts back. There is one slot for
// the process, so one installed handler at a time.
struct sigaction g_previousWinch {};

void OnResize(int) {
    g_resized.store(true);
}

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// Only the file name of a URL or path, without its query.
std::string ShortName(std::string text) {
    // The query goes first because it may hold slashes itself: "a/b.lua?v=1/2" becomes "a/b.lua",
    // then "b.lua". Text ending in a slash is kept whole, as nothing would be left after it.
    if (std::size_t q = text.find('?'); q != std::string::npos)
        text.resize(q);
    if (std::size_t slash = text.rfind('/'); slash != std::string::npos && slash + 1 < text.size())
        text = text.substr(slash + 1);
    return text;
}

std::string Bytes(std::int64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Rounds to whole seconds before splitting, so 59.6 becomes "1:00" and not "0:60"; hours appear
// from 3600 on, as in 3725 giving "1:02:05".
std::string Duration(double seconds) {
    auto total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

// Walks the text one UTF-8 sequence at a time. The lead byte gives the length and its low bits
// start the code point, then each following byte adds six bits: E4 B8 AD gives 4, 0x138 and
// 0x4E2D, which is wide and counts 2. Control characters below 0x20 count 0, and a stray
// continuation byte counts as a character of its own.
int TerminalProgress::Cells(std::string_view text) {
    int cells = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        cells += c < 0x20 ? 0 : Wide(c) ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return cells;
}

// Example: 1 of 5 files done, 1 MiB of the 4 MiB known so far, 512 KiB/s. A second file is under
// way, so seen is 2 and the average 2 MiB; 3 MiB of known bytes plus 3 unseen files at 2 MiB make
// 9 MiB, or 18 seconds. The clamp keeps the divisor at 1 or more.
double TerminalProgress::EtaSeconds(const AppViewState& state, double kibPerSecond) {
    if (kibPerSecond <= 0 || state.bytesTotal <= 0 || state.filesTotal <= 0)
        return -1;
    int seen =
        std::clamp(state.filesDone + (state.bytesTotal > state.bytesDone ? 1 : 0), 1, state.filesTotal);
    double average = static_cast<double>(state.bytesTotal) / seen;
    double left =
        static_cast<double>(state.bytesTotal - state.bytesDone) + (state.filesTotal - seen) * average;
    return std::max(left, 0.0) / (kibPerSecond * 1024.0);
}

bool TerminalProgress::Interactive(ProgressMode mode, bool isTerminal, bool ciSet) {
    switch (mode) {
    case ProgressMode::Always:
        return isTerminal;
    case ProgressMode::Never:
        return false;
    default:
        return isTerminal && !ciSet;
    }
}

TerminalProgress::TerminalProgress(engine::Engine& engine, Options options)
    : m_engine(engine), m_options(options) {
    // JSON output is never redrawn, and the terminal check is made on the chosen stream.
    m_interactive =
        !m_options.json && Interactive(m_options.mode, ::isatty(::fileno(m_options.out)) == 1, EnvSet("CI"));
    m_color = m_interactive && !EnvSet("NO_COLOR");
    if (m_interactive && m_options.mode != ProgressMode::Never) {
        struct sigaction action {};
        action.sa_handler = OnResize;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets restartable system calls that the signal interrupts carry on instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        m_resizeHandler = ::sigaction(SIGWINCH, &action, &g_previousWinch) == 0;
    }
    AppView::SetObserver([this](AppView& view) { OnChange(view); });
    // With a redrawn line on the same stream the log's own writes would land in the middle of it,
    // so OnLog takes over writing the log lines.
    if (m_interactive && m_options.textLog && m_options.mode != ProgressMode::Never) {
        engine::log::SetStderrEnabled(false);
        m_logCallback = engine::log::AddCallback(
            [this](std::string_view message, std::string_view trace, engine::LogType type) {
                OnLog(message, trace, static_cast<int>(type));
            });
    }
    // Without progress the observer stays installed, so failures are still reported and retried;
    // only the drawing and the closing message need the frame hooks below.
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
        // The latest state is drawn before the line is ended, so the last progress is not lost to
        // the redraw interval.
        DrawPending();
        Finish();
        m_lastLine.clear();
        Say("update_done", "update done; scripts started");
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
    if (m_resizeHandler)
        ::sigaction(SIGWINCH, &g_previousWinch, nullptr);
    // Log output returns to standard error only if this object had turned it off.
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

// Collects the pieces, drops those with the lowest keep until a bar fits, then gives the bar what
// is left. Example with 40 columns: "50%", "Updating...", "3/10 files" and "1.0 MiB/4.0 MiB" take
// 43 cells with their spaces, so the status and then the bytes go; 15 cells remain, the bar gets
// 40 - 15 - 2 = 23, and at 0.5 it has 11 '#' and 12 '-'.
std::string TerminalProgress::FormatLine(const AppViewState& state, int columns, bool color,
                                         double kibPerSecond) {
    struct Piece {
        std::string text;
        int keep; // higher stays longer on a narrow line
    };
    // Speed and ETA are shown for this exact status text only; a change to the view's wording
    // would hide them.
    const bool updating = state.status == "Updating...";
    std::vector<Piece> pieces;
    pieces.push_back({state.percentage.empty() ? std::string("  ") : state.percentage, 9});
    if (!state.status.empty())
        pieces.push_back({state.status, 3});
    if (state.filesTotal > 0)
        pieces.push_back(
            {std::to_string(state.filesDone) + "/" + std::to_string(state.filesTotal) + " files", 8});
    if (state.bytesTotal > 0)
        pieces.push_back({Bytes(state.bytesDone) + "/" + Bytes(state.bytesTotal), 6});
    if (updating && kibPerSecond > 0) {
        char speed[32];
        std::snprintf(speed, sizeof speed, "%.1f KiB/s", kibPerSecond);
        pieces.push_back({speed, 5});
        if (double eta = EtaSeconds(state, kibPerSecond); eta >= 0)
            pieces.push_back({"ETA " + Duration(eta), 7});
    }
    if (!state.currentFile.empty())
        pieces.push_back({ShortName(state.currentFile), 1});

    auto textCells = [&pieces] {
        int cells = 0;
        for (const Piece& p : pieces)
            cells += 1 + Cells(p.text);
        return cells;
    };
    // The bar ("[" + cells + "]") wants kMinBar cells at least; the least useful pieces go first.
    while (pieces.size() > 1 && textCells() + kMinBar + 2 > columns) {
        auto least = std::min_element(pieces.begin(), pieces.end(),
                                      [](const Piece& a, const Piece& b) { return a.keep < b.keep; });
        pieces.erase(least);
    }
    // Can fall below kMinBar when only the percentage is left; then the line has no bar and no
    // leading space.
    int bar = std::min(kMaxBar, columns - textCells() - 2);
    std::string line;
    if (bar >= kMinBar) {
        // The clamp holds filled inside the bar for values of state.bar below 0 or above 1. The
        // colour escapes added around it take no cells and are left out of the count.
        int filled = std::clamp(static_cast<int>(state.bar * static_cast<float>(bar)), 0, bar);
        line = "[";
        if (color)
            line += "\x1b[32m";
        line += std::string(static_cast<std::size_t>(filled), '#');
        if (color)
            line += "\x1b[0m";
        line += std::string(static_cast<std::size_t>(bar - filled), '-');
        line += "]";
    }
    std::string text;
    for (const Piece& p : pieces)
        text += (text.empty() && line.empty() ? "" : " ") + p.text;
    // Narrower than the percentage alone: cut at a character boundary.
    while (!text.empty() && Cells(text) > columns) {
        // Bytes of the form 10xxxxxx continue a character, so cut moves back to its lead byte and
        // the whole character goes.
        std::size_t cut = text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return line + text;
}

std::string TerminalProgress::ProgressEvent(const AppViewState& state, double kibPerSecond) {
    nlohmann::json event{{"event", "progress"},
                         {"status", state.status},
                         {"percent", state.bar * 100.0f},
                         {"files_done", state.filesDone},
                         {"files_total", state.filesTotal},
                         {"bytes_done", state.bytesDone},
                         {"bytes_total", state.bytesTotal},
                         {"kib_per_second", kibPerSecond}};
    if (double eta = EtaSeconds(state, kibPerSecond); eta >= 0)
        event["eta_seconds"] = eta;
    if (!state.currentFile.empty())
        event["file"] = ShortName(state.currentFile);
    // Indent -1 keeps the event on one line. Invalid UTF-8, which a file name may hold, is
    // replaced; the default handler would throw.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TerminalProgress::Say(const char* event, const std::string& text) {
    if (m_options.json) {
        nlohmann::json line{{"event", event}, {"message", text}};
        std::fprintf(m_options.out, "%s\n",
                     line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        std::fprintf(m_options.out, "hallhost: %s\n", text.c_str());
    }
}

int TerminalProgress::Columns() const {
    if (!m_interactive)
        return kPlainColumns;
    winsize size{};
    if (::ioctl(::fileno(m_options.out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1;
    return kDefaultColumns - 1;
}

double TerminalProgress::KibPerSecond() const {
    if (!m_passTimed || !m_lastState)
        return 0;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_passStart).count();
    // Up to 0.05 seconds the quotient says little, so the speed counts as unknown. 2048 KiB after
    // 4 seconds give 512.
    return seconds > 0.05 ? static_cast<double>(m_lastState->bytesDone) / 1024.0 / seconds : 0;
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
    // m_failurePrinted limits this to one report for each showing of the box. With one retry
    // allowed, the first failure reports 0 retries left and schedules the press, and the second
    // sets m_failedForGood.
    if (state.failureShown && !m_failurePrinted) {
        m_failurePrinted = true;
        Finish();
        Say("update_failed", "update failed: " + state.failureText);
        m_failedForGood = m_options.retriesOnFailure <= 0;
        if (m_options.retriesOnFailure > 0) {
            --m_options.retriesOnFailure;
            Say("update_retry", "retrying on the next resource server (" +
                                    std::to_string(m_options.retriesOnFailure) +
                                    (m_options.retriesOnFailure == 1 ? " retry" : " retries") + " left)");
            // Pressed from a frame hook: never from inside the message that showed the box.
            engine::Handle<AppView> target(&view);
            m_retryHook = m_engine.AddFrameHook(engine::FramePhase::FrameEnd, [this, target] {
                // The hook removes itself so that the button is pressed once. The view may be gone
                // by now, hence the handle, and the mutex is not held here, so Retry can lead back
                // into OnChange.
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
    // The speed is the pass's average: from its first bytes, restarted by a new pass.
    if (state.bytesDone == 0 && state.filesDone == 0)
        m_passTimed = false;
    else if (!m_passTimed) {
        m_passTimed = true;
        m_passStart = std::chrono::steady_clock::now();
    }
    if (!m_lastState)
        m_lastState = std::make_unique<AppViewState>();
    *m_lastState = state;
    // KibPerSecond reads m_lastState, so the copy above has to come first. An older m_pending not
    // drawn yet is simply replaced.
    m_pending = m_options.json ? ProgressEvent(state, KibPerSecond())
                               : FormatLine(state, Columns(), m_color, KibPerSecond());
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
        // Kept so that OnLog can draw the same line again below a log message.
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
    // The exchange comes first, so the flag is cleared even with no line open; a later line is
    // fitted to the new width anyway, since Columns asks the terminal each time.
    if (g_resized.exchange(false) && m_lineOpen && m_lastState) {
        m_pending = FormatLine(*m_lastState, Columns(), m_color, KibPerSecond());
        DrawPending();
        return;
    }
    auto interval = m_interactive
                        ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(kRedrawInterval)
                        : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPlainInterval);
    if (!m_pending.empty() && std::chrono::steady_clock::now() - m_lastDraw >= interval)
        DrawPending();
}

} // namespace hall
