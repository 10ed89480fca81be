#pragma once
// The start-up panel mirrored on the terminal: one redrawn progress line on an interactive standard
// error (fitted to its width, redrawn on resize), plain lines every few seconds otherwise (never an
// escape sequence into a pipe or file), the failure box's text, and the headless retry.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace hall {

class AppView;
struct AppViewState;

enum class ProgressMode { Auto, Always, Never };

/// Watches AppView (as its observer) while installed; the destructor removes it.
class TerminalProgress {
public:
    struct Options {
        ProgressMode mode = ProgressMode::Auto;
        /// Presses of the failure box's button left for a headless run.
        int retriesOnFailure = 0;
        std::FILE* out = stderr;
        /// Log lines are text lines on the same stream: on a redrawn line they are written by this
        /// object (above the progress line) instead of by the log itself.
        bool textLog = true;
        /// JSON log: the progress and the update's outcome become JSON events ({"event": ...}), so
        /// that nothing but JSON reaches the stream.
        bool json = false;
    };

    TerminalProgress(engine::Engine& engine, Options options);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    /// The line for `state`: bar, percentage, status, files and bytes done/total, speed, ETA and the
    /// file's name, in at most `columns` cells (the least useful parts go first when it is narrow).
    /// `kibPerSecond` is the pass's average speed (0: not known yet).
    static std::string FormatLine(const AppViewState& state, int columns, bool color, double kibPerSecond);
    /// Seconds left at `kibPerSecond`: the bytes left of the sizes known, the files not started yet
    /// counted at the average size of those seen. Negative when it cannot be told.
    static double EtaSeconds(const AppViewState& state, double kibPerSecond);
    /// The JSON event of `state`: {"event":"progress", status, percent, files, bytes, speed, ETA, file}.
    static std::string ProgressEvent(const AppViewState& state, double kibPerSecond);
    /// Cells `text` (UTF-8, no escapes) takes on a terminal: wide characters count two.
    static int Cells(std::string_view text);
    /// Whether a redrawn line is used: only ever on a terminal; Auto also wants no CI. "Always" into
    /// a pipe means plain lines, not a pretended terminal.
    static bool Interactive(ProgressMode mode, bool isTerminal, bool ciSet);

    /// The failure box is showing now.
    bool FailureShowing() const { return m_failureShowing; }
    /// The failure box showed with no headless retry left to press.
    bool FailedForGood() const { return m_failedForGood; }

private:
    void OnChange(AppView& view);
    /// Ends an open progress line. Under m_outputMutex.
    void Finish();
    /// Draws the latest line. Under m_outputMutex.
    void DrawPending();
    void OnFrame();
    void OnLog(std::string_view message, std::string_view stackTrace, int type);
    /// Columns of the progress line on the stream: the terminal's width less one (no auto-wrap),
    /// or a fixed width for plain lines.
    int Columns() const;
    /// One line about the update: "hallhost: TEXT", or {"event": EVENT, "message": TEXT} in JSON.
    void Say(const char* event, const std::string& text);
    double KibPerSecond() const;

    engine::Engine& m_engine;
    Options m_options;
    bool m_interactive = false;
    bool m_color = false;
    bool m_lineOpen = false;
    bool m_failurePrinted = false;
    bool m_failureShowing = false;
    bool m_failedForGood = false;
    int m_retryHook = 0;
    int m_startedHook = 0;
    int m_frameHook = 0;
    std::string m_pending;                     // the line to draw next
    std::string m_lastStatus;                  // status of the last change seen
    std::string m_lastLine;                    // the progress line on screen (redrawn below log lines)
    std::unique_ptr<AppViewState> m_lastState; // of the line on screen, to fit it again after a resize
    std::chrono::steady_clock::time_point m_passStart{};
    bool m_passTimed = false;
    bool m_resizeHandler = false;
    int m_logCallback = 0;
    std::mutex m_outputMutex; // log lines come from any thread
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace hall
