#pragma once
// The host's process-wide settings and the three server address lists with their rotation.
// Every static setting is readable and writable by the scripts.

#include <cstdint>
#include <string>
#include <vector>

namespace hall {

struct HostSettings;

class AppConst {
public:
    // Compile-time constants.
    static constexpr bool DebugMode = false;
    static constexpr bool ExampleMode = false;
    static constexpr bool LuaByteMode = true;
    static constexpr bool LuaBundleMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 60;
    static constexpr bool UsePbc = true;
    static constexpr bool UseLpeg = true;
    static constexpr bool UsePbLua = true;
    static constexpr bool UseCJson = true;
    static constexpr bool UseSproto = true;
    static constexpr bool UseLuaSocket = false;
    static constexpr bool LuaEncode = true;
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* ExtName = ".assetbundle";
    static constexpr const char* AssetDir = "StreamingAssets";

    // Static settings, in declaration order. Defaults left to the build come from the settings file.
    static inline std::string resPathEncipherment;
    static inline std::uint8_t m_key = 0;
    static inline bool UseApplicationPause = false;
    static inline bool UseSocketTimeoutDetect = false;
    static inline bool UseDependence = false;
    static inline bool UpdateMode = true;
    static inline std::string AppName = "QuorvexSlots";
    static inline std::string UserId;
    static inline int SocketPort = 0;
    static inline std::string SocketAddress = "null";
    static inline int Port = 0;
    static inline std::string Ip = "null";
    static inline bool isDelovep = false;
    static inline bool isShowLog = false;
    static inline bool isSaveLog = false;
    static inline std::string FramworkVersion = "1.0.0";
    static inline std::string CheckWebUrl;
    static inline std::vector<std::string> m_kUpdateURL_list{"http://127.0.0.1:8080/"};
    static inline std::string m_kUpdateURL_current = "http://127.0.0.1:8080/";
    static inline std::string m_kUpdateDirectory;
    static inline int UpdateURLReqCount = 1;
    static inline std::vector<std::string> _urllist;
    static inline std::vector<std::string> portlist;
    static inline std::string m_TrueWebUrl_current;
    static inline int RelDownURLReqCount = 1;
    static inline int ProductID = 1;
    static inline std::string AppBundleID;
    static inline std::string Ushare_SocialKey;
    static inline std::string Ushare_WeChatAppID;
    static inline std::string Ushare_WeChatAppSecret;
    static inline std::string OutLogPath;
    static inline std::string AccountLogPath;
    static inline std::string down_extract_file;
    static inline std::string down_file;
    static inline std::string down_percent;
    static inline bool IsInHotupdateState = false;
    /// Util's DES initialisation vector (8 bytes). A secret: not script-visible and never logged;
    /// the settings file's value, else the compiled-in default.
    static std::string desIv;

    /// Sets every value to its default: the compiled-in ones, then those of the settings file.
    /// `writableDataRoot` is the engine's persistent data directory (the parent of Util::DataPath).
    static void ApplySettings(const HostSettings& settings, const std::string& writableDataRoot);

    // Derived properties.
    static std::string AppPrefix() { return AppName + "_"; }
    static const std::string& Version() { return FramworkVersion; }
    static void SetVersion(std::string value) { FramworkVersion = std::move(value); }
    static const std::string& UpdateDirectory() { return m_kUpdateDirectory; }
    static void SetUpdateDirectory(std::string value) { m_kUpdateDirectory = std::move(value); }
    static std::string m_kUrlConfigInServer() {
        return m_kUpdateURL_current + "CommonQuorvex/Urlconfig_inserver.txt";
    }
    static std::string m_kProductConfigInServer() {
        return m_kUpdateURL_current + "CommonQuorvex/productconfig_inserver.txt";
    }
    static std::string m_kportConfigInServer() {
        return m_kUpdateURL_current + "CommonQuorvex/portconfig_inserver.txt";
    }
    static const std::string& WebUrlRoot() { return m_kUpdateURL_current; }
    static std::string WebUrl() { return m_kUpdateURL_current + m_kUpdateDirectory + "/"; }
    static std::string NormalWebUrl() { return WebUrl(); }
    static std::string StandbyWebUrl() { return WebUrl(); }
    static std::string TrueWebUrl() { return m_TrueWebUrl_current + m_kUpdateDirectory + "/"; }
    /// Folder of the version tree for the running (or emulated) platform; empty on an unknown one.
    static std::string PlatformFolder();
    static std::string m_kProductResRootUrl();
    static std::string m_kDownLoadUrl();
    static std::string FrameworkRoot();

    // Operations.
    static bool InitProductParams(const std::string& args);
    static void SwitchResourceURL();
    static void SwitchResourceDownURL();
    static void GetResourceDownURL();
    static bool GetResourceURLOver();
};

/// Hall state written by scripts; no host code reads it.
class DaTingVariable {
public:
    static DaTingVariable& getRef();
    bool needUpdateGameResource = false;
    std::string SceneName;
    std::string MachineCode = "123457";
};

} // namespace hall
