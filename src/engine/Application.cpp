/*
 * Keeps one set of process-wide application, screen and quality values behind static methods.
 * Numbers and flags are atomics that are read and written without a lock, while the two path
 * strings share a mutex and are returned as copies. Path getters work out a fallback on each call
 * while no path is set, so nothing has to be initialised first. The quit flag stands apart from
 * the rest, and ResetToDefaults puts all of it back to the starting values.
 */
#include "engine/Application.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace engine {

namespace {

struct AppState {
    // Guards the two strings below and nothing else; the atomics need no lock.
    std::mutex mutex;
    std::string dataPath;
    std::string persistentPath;
    std::atomic<int> platform{static_cast<int>(RuntimePlatform::LinuxPlayer)};
    std::atomic<int> targetFrameRate{60};
    std::atomic<bool> focused{true};
    std::atomic<int> screenWidth{1280};
    std::atomic<int> screenHeight{720};
    // Negative values are the named Screen constants, so the setter stores what it is given
    // without a range check.
    std::atomic<int> sleepTimeout{Screen::kSystemSetting};
    std::atomic<int> qualityLevel{2};
};

AppState& State() {
    // Built on the first call; C++ makes that first construction thread-safe, so threads may race
    // to get here.
    static AppState state;
    return state;
}

// Signal handlers may request a quit: a lock-free atomic outside the lazily built state.
std::atomic<bool> g_quitRequested{false};
// Stops the build where this atomic would need a hidden lock: a signal handler that interrupted
// the lock's holder could then wait forever.
static_assert(std::atomic<bool>::is_always_lock_free);

// Tries $HOME, then the user's passwd entry, then the working directory. An empty HOME counts as
// unset.
std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return std::filesystem::current_path().string();
}

} // namespace

RuntimePlatform Application::Platform() {
    return static_cast<RuntimePlatform>(State().platform.load());
}

void Application::SetPlatform(RuntimePlatform platform) {
    State().platform.store(static_cast<int>(platform));
}

// Matching is exact and case-sensitive, so "Linux" gives nullopt. The strings from PlatformName
// are a different set: "LinuxPlayer" does not parse either.
std::optional<RuntimePlatform> Application::ParsePlatform(std::string_view name) {
    if (name == "linux") {
        return RuntimePlatform::LinuxPlayer;
    }
    if (name == "android") {
        return RuntimePlatform::Android;
    }
    if (name == "ios" || name == "iphone") {
        return RuntimePlatform::IPhonePlayer;
    }
    if (name == "windows") {
        return RuntimePlatform::WindowsPlayer;
    }
    return std::nullopt;
}

// Returns views of string literals, which stay valid for the whole run. "Unknown" covers a number
// cast to the enum that matches none of its values.
std::string_view Application::PlatformName(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::OSXEditor:
        return "OSXEditor";
    case RuntimePlatform::WindowsPlayer:
        return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor:
        return "WindowsEditor";
    case RuntimePlatform::IPhonePlayer:
        return "IPhonePlayer";
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::LinuxPlayer:
        return "LinuxPlayer";
    }
    return "Unknown";
}

bool Application::IsMobilePlatform() {
    // Read once, so both comparisons see the same value even if another thread changes the
    // platform in between.
    RuntimePlatform p = Platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

std::string Application::DataPath() {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.dataPath.empty()) {
        // Looked up on every call and not stored, so the result follows a later change of working
        // directory.
        return std::filesystem::current_path().string();
    }
    return s.dataPath;
}

void Application::SetDataPath(std::string path) {
    // Drops trailing slashes so that appending "/StreamingAssets" gives a single separator:
    // "/srv/app//" becomes "/srv/app". The size test keeps the root "/" from becoming empty, which
    // would mean "not set".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.dataPath = std::move(path);
}

std::string Application::StreamingAssetsPath() {
    return DataPath() + "/StreamingAssets";
}

std::string Application::PersistentDataPath() {
    AppState& s = State();
    {
        // The lock covers only the stored string; the environment lookups below run without it.
        std::lock_guard lock(s.mutex);
        if (!s.persistentPath.empty()) {
            return s.persistentPath;
        }
    }
    // XDG: only an absolute XDG_DATA_HOME counts.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/hallhost";
    }
    return HomeDirectory() + "/.local/share/hallhost";
}

void Application::SetPersistentDataPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.persistentPath = std::move(path);
}

std::string Application::TemporaryCachePath() {
    // The error_code overload reports a missing or unusable temp directory here instead of
    // throwing, and "/tmp" then takes its place. The returned folder is not created.
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return (ec ? std::filesystem::path("/tmp") : tmp).string() + "/hallhost";
}

void Application::Quit() {
    g_quitRequested.store(true);
}
bool Application::IsQuitRequested() {
    return g_quitRequested.load();
}
void Application::ClearQuitRequest() {
    g_quitRequested.store(false);
}

int Application::TargetFrameRate() {
    return State().targetFrameRate.load();
}
void Application::SetTargetFrameRate(int fps) {
    // Zero and negative rates are kept as given, since they mean unpaced.
    State().targetFrameRate.store(fps);
}
bool Application::IsFocused() {
    return State().focused.load();
}
void Application::SetFocused(bool focused) {
    State().focused.store(focused);
}

// The values repeat the initialisers of AppState, so change both together. The stores are separate
// steps: a thread reading meanwhile can see some values reset and others not yet.
void Application::ResetToDefaults() {
    AppState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.dataPath.clear();
        s.persistentPath.clear();
    }
    s.platform.store(static_cast<int>(RuntimePlatform::LinuxPlayer));
    s.targetFrameRate.store(60);
    s.focused.store(true);
    s.screenWidth.store(1280);
    s.screenHeight.store(720);
    s.sleepTimeout.store(Screen::kSystemSetting);
    s.qualityLevel.store(2);
    g_quitRequested.store(false);
}

int Screen::Width() {
    return State().screenWidth.load();
}
int Screen::Height() {
    return State().screenHeight.load();
}

void Screen::SetResolution(int width, int height) {
    // Both sides must be positive or neither changes: (0, 720) leaves the old width and height.
    if (width > 0 && height > 0) {
        State().screenWidth.store(width);
        State().screenHeight.store(height);
    }
}

int Screen::SleepTimeout() {
    return State().sleepTimeout.load();
}
void Screen::SetSleepTimeout(int timeout) {
    State().sleepTimeout.store(timeout);
}

int QualitySettings::GetQualityLevel() {
    return State().qualityLevel.load();
}
void QualitySettings::SetQualityLevel(int level) {
    // Negative levels are ignored and the previous one stays; there is no upper limit here.
    if (level >= 0) {
        State().qualityLevel.store(level);
    }
}

} // namespace engine
