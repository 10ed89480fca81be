#pragma once
// Util's environment queries and hall state: network, scene and platform flags, the developer switch,
// memory clean-up and the three log levels.

#include <string>
#include <string_view>

namespace hall {

class UtilState {
public:
    /// The device has any network.
    static bool NetAvailable();
    /// The device is reachable through a local-area network.
    static bool IsWifi();
    /// The active scene is "login", "main" or "fight".
    static bool isLogin();
    static bool isMain();
    static bool isFight();
    static bool isApplePlatform();
    static bool isAndroidPlatform();
    static bool isEditor();
    static bool GetIsDelovep();
    static void SetIsDelovep(bool value);
    static void SetSceneName(const std::string& name);
    static void SetUpdateGameResourceState(bool need);
    /// Engine assets nothing refers to are already freed with their last reference; what is left is
    /// a full script collection, skipped once the runtime is closed.
    static void ClearMemory();
    static void Log(std::string_view str);
    static void LogWarning(std::string_view str);
    static void LogError(std::string_view str);
    /// Members kept for scripts that call them; they do nothing.
    static void SetLoadSceneAssetName(std::string_view) {}
};

} // namespace hall
