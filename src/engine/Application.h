#pragma once
// Process-wide application data: platform identity, paths, the quit request, frame rate, screen and
// quality settings. Safe to read from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// The engine's numeric platform ids (scripts and content compare these numbers).
enum class RuntimePlatform : int {
    OSXEditor = 0,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
};

class Application {
public:
    /// LinuxPlayer unless a setting emulates another platform for content built for it.
    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    /// "linux", "android", "ios" (or "iphone"), "windows"; nullopt for anything else.
    static std::optional<RuntimePlatform> ParsePlatform(std::string_view name);
    static std::string_view PlatformName(RuntimePlatform platform);
    static bool IsEditor() { return false; }
    static bool IsMobilePlatform();

    /// The engine data path (the app folder: scenes/ and StreamingAssets/); the working directory
    /// until set.
    static std::string DataPath();
    static void SetDataPath(std::string path);
    /// DataPath() + "/StreamingAssets".
    static std::string StreamingAssetsPath();
    /// The writable root: set explicitly, else $XDG_DATA_HOME/hallhost, else ~/.local/share/hallhost.
    static std::string PersistentDataPath();
    /// An empty path returns to the XDG default.
    static void SetPersistentDataPath(std::string path);
    static std::string TemporaryCachePath();

    /// Asks the frame loop to stop after the current frame. Lock-free: callable from a signal handler.
    static void Quit();
    static bool IsQuitRequested();
    static void ClearQuitRequest();

    /// Frames per second for Engine::Run; 0 or less runs unpaced. 60 by default.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool IsFocused();
    static void SetFocused(bool focused);

    /// Restores every default (tests).
    static void ResetToDefaults();
};

/// The (virtual, headless) screen.
class Screen {
public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;
    static int Width();
    static int Height();
    static void SetResolution(int width, int height);
    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);
};

class QualitySettings {
public:
    static int GetQualityLevel();
    static void SetQualityLevel(int level);
};

} // namespace engine
