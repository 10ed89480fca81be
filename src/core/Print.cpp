#include "core/Print.h"

#include "core/AppConst.h"
#include "engine/Engine.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace hall {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\n";

std::atomic<int> g_callbackId{0};
// The main thread reads the switches straight from AppConst (scripts write them there); other
// threads read these copies, refreshed whenever main-thread code of Print runs, so no thread reads a
// plain field the main thread may be writing.
std::atomic<bool> g_saveMirror{false};
std::atomic<bool> g_showMirror{false};
std::atomic<std::thread::id> g_mainThread{};
// Set while Print reports its own file error: that line goes to the engine log but is not captured,
// or a failing disk would feed the queue that fails to be written.
thread_local bool t_reporting = false;
bool g_fileErrorShown = false; // main thread only: one line per run of failures

// Before InitOnLog nothing feeds the capture from the engine log, so a direct caller counts as main.
bool OnMainThread() {
    const std::thread::id main = g_mainThread.load(std::memory_order_relaxed);
    return main == std::thread::id() || main == std::this_thread::get_id();
}

void RefreshMirrors() {
    g_saveMirror.store(AppConst::isSaveLog, std::memory_order_relaxed);
    g_showMirror.store(AppConst::isShowLog, std::memory_order_relaxed);
}

std::uintmax_t SizeOr(const fs::path& path, std::uintmax_t fallback) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return fallback;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? fallback : size;
}

void DeleteIfLarger(const std::string& path, std::uintmax_t limit) {
    if (path.empty())
        return;
    if (SizeOr(path, 0) > limit) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}

std::string HeaderLine() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    std::size_t n = std::strftime(text, sizeof text, "%c", &local);
    return "===========" + std::string(text, n) + "===========";
}

} // namespace

void Print::Log(std::string_view message) {
    if (EnableLog.load(std::memory_order_relaxed))
        engine::log::Info(message);
}
void Print::Log(std::string_view message, const engine::Object*) {
    Log(message);
}

void Print::LogError(std::string_view message) {
    if (EnableLog.load(std::memory_order_relaxed))
        engine::log::Error(message);
}
void Print::LogError(std::string_view message, const engine::Object*) {
    LogError(message);
}

void Print::LogWarning(std::string_view message) {
    if (EnableLog.load(std::memory_order_relaxed))
        engine::log::Warning(message);
}
void Print::LogWarning(std::string_view message, const engine::Object*) {
    LogWarning(message);
}

void Print::MyLog(std::string_view message) {
    engine::log::Info(message);
}

bool Print::CaptureSwitches(bool& save, bool& show) {
    if (OnMainThread()) {
        save = AppConst::isSaveLog;
        show = AppConst::isShowLog;
        RefreshMirrors();
    } else {
        save = g_saveMirror.load(std::memory_order_relaxed);
        show = g_showMirror.load(std::memory_order_relaxed);
    }
    return save || show;
}

void Print::InitOnLog() {
    g_mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    RefreshMirrors();
    const std::string path = AppConst::OutLogPath;
    DeleteIfLarger(path, kStartupResetSize);
    if (g_callbackId.load() == 0) {
        int id = engine::log::AddCallback([](std::string_view message, std::string_view stackTrace,
                                             engine::LogType type) { AddLog(message, stackTrace, type); });
        int expected = 0;
        if (!g_callbackId.compare_exchange_strong(expected, id))
            engine::log::RemoveCallback(id); // another start-up registered first
    }
    Log("Print.InitOnLog 启动日志记录事件");
    try {
        AppendToFile(path, std::string(HeaderLine()).append(kLineEnd));
    } catch (const std::exception& e) {
        ReportFileError(e.what());
    }
}

void Print::AddLog(std::string_view logString, std::string_view, engine::LogType type) {
    if (type == engine::LogType::Warning || t_reporting)
        return;
    bool save = false;
    bool show = false;
    if (!CaptureSwitches(save, show))
        return;
    std::lock_guard lock(LockObj);
    Logs.emplace_back(logString);
    // Nothing drains the queue each frame unless the file is being written: keep the newest lines.
    if (!save && Logs.size() > kShowOnlyQueueLimit)
        Logs.erase(Logs.begin(),
                   Logs.begin() + static_cast<std::ptrdiff_t>(Logs.size() - kShowOnlyQueueLimit));
}

void Print::AddLogTo(std::string_view logString) {
    AddLog(logString, {}, engine::LogType::Error);
}

void Print::SaveLog() {
    RefreshMirrors();
    std::deque<std::string> batch;
    {
        std::lock_guard lock(LockObj);
        if (Logs.empty())
            return;
        batch.swap(Logs);
    }
    // Written outside the lock: a line logged meanwhile (on any thread) only waits for the next frame.
    std::string text;
    for (const std::string& line : batch)
        text.append(line).append(kLineEnd);
    try {
        AppendToFile(AppConst::OutLogPath, text);
        g_fileErrorShown = false;
    } catch (const std::exception& e) {
        ReportFileError(e.what());
    }
}

std::optional<std::vector<std::string>> Print::ReadLog() {
    RefreshMirrors();
    std::lock_guard lock(LockObj);
    if (Logs.empty())
        return std::nullopt;
    std::vector<std::string> lines(std::make_move_iterator(Logs.begin()),
                                   std::make_move_iterator(Logs.end()));
    Logs.clear();
    return lines;
}

void Print::ClearLog() {
    DeleteIfLarger(AppConst::OutLogPath, kClearResetSize);
    std::lock_guard lock(LockObj);
    Logs.clear();
}

void Print::FrameStep() {
    if (AppConst::isSaveLog)
        SaveLog();
    else
        RefreshMirrors();
}

int Print::AttachToFrames(engine::Engine& engine) {
    return engine.AddFrameHook(engine::FramePhase::FrameEnd, [] { FrameStep(); });
}

void Print::Shutdown() {
    int id = g_callbackId.exchange(0);
    if (id != 0)
        engine::log::RemoveCallback(id);
    std::lock_guard lock(LockObj);
    Logs.clear();
}

std::size_t Print::QueuedCount() {
    std::lock_guard lock(LockObj);
    return Logs.size();
}

void Print::AppendToFile(const std::string& path, std::string_view text) {
    if (path.empty())
        throw std::runtime_error("the log file path (OutLogPath) is not set");
    // A new (or emptied) file starts with the byte-order mark; appending to an existing one does not.
    const bool fresh = SizeOr(path, 0) == 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        std::error_code ec(errno, std::generic_category());
        throw std::runtime_error("cannot open " + path + ": " + ec.message());
    }
    bool ok = true;
    if (fresh)
        ok = std::fwrite(kBom.data(), 1, kBom.size(), file) == kBom.size();
    if (ok && !text.empty())
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int savedErrno = errno;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        std::error_code ec(savedErrno, std::generic_category());
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}

void Print::ReportFileError(std::string_view what) {
    if (g_fileErrorShown)
        return;
    g_fileErrorShown = true;
    t_reporting = true;
    try {
        engine::log::Error("Print: log lines dropped: " + std::string(what));
    } catch (...) {
        // Reporting must not turn a dropped batch into a failing frame.
    }
    t_reporting = false;
}

} // namespace hall
