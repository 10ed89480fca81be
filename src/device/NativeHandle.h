#pragma once
// Placeholders for device functions this host does not provide: each writes one log line.

#include <optional>
#include <string>

namespace hall {

class NativeHandle {
public:
    // A null or empty argument is "params is invalid"; otherwise "no handle at this Modlue".
    static void SettingAvaterFormMobile(const std::optional<std::string>& strObjectName,
                                        const std::optional<std::string>& strFuncName,
                                        const std::optional<std::string>& strFileName);
    static void SettingCheckEmulator(const std::optional<std::string>& strObjectName,
                                     const std::optional<std::string>& strFuncName,
                                     const std::optional<std::string>& strFileName);
    /// Writes a line only for invalid arguments.
    static void killProcess(const std::optional<std::string>& strObjectName,
                            const std::optional<std::string>& strFuncName,
                            const std::optional<std::string>& strFileName);
    static void WebView_LoadUrl(const std::optional<std::string>& url);
    static void WebView_LoadData(const std::optional<std::string>& htmlData);

    /// Never set.
    void* m_NativeObj = nullptr;
};

/// No members.
class NativeCommon {};

} // namespace hall
