/*
 * Answers calls to device functions with at most one log line; no state is read or changed and
 * nothing is returned to the caller. The methods that take three optional texts share one check,
 * which picks the line to write or, for killProcess, decides whether to write one. The WebView
 * methods skip that check.
 */
#include "device/NativeHandle.h"

#include "engine/Log.h"

namespace hall {

namespace {

// One missing or empty text out of the three is enough: ("a", nullopt, "c") and ("a", "", "c") are
// both invalid.
bool Invalid(const std::optional<std::string>& a, const std::optional<std::string>& b,
             const std::optional<std::string>& c) {
    // Each null test comes before its empty() call, since dereferencing an empty optional is
    // undefined behaviour.
    return !a || a->empty() || !b || b->empty() || !c || c->empty();
}

} // namespace

void NativeHandle::SettingAvaterFormMobile(const std::optional<std::string>& strObjectName,
                                           const std::optional<std::string>& strFuncName,
                                           const std::optional<std::string>& strFileName) {
    engine::log::Info(Invalid(strObjectName, strFuncName, strFileName)
                          ? "NativeHandle::SettingAvaterFormMobile params is invalid"
                          : "NativeHandle::SettingAvaterFormMobile no handle at this Modlue");
}

void NativeHandle::SettingCheckEmulator(const std::optional<std::string>& strObjectName,
                                        const std::optional<std::string>& strFuncName,
                                        const std::optional<std::string>& strFileName) {
    engine::log::Info(Invalid(strObjectName, strFuncName, strFileName)
                          ? "NativeHandle::SettingCheckEmulator params is invalid"
                          : "NativeHandle::SettingCheckEmulator no handle at this Modlue");
}

void NativeHandle::killProcess(const std::optional<std::string>& strObjectName,
                               const std::optional<std::string>& strFuncName,
                               const std::optional<std::string>& strFileName) {
    if (Invalid(strObjectName, strFuncName, strFileName))
        engine::log::Info("NativeHandle::killProcess params is invalid");
}

// The text is ignored, so a null, an empty and a filled argument all give the same line.
void NativeHandle::WebView_LoadUrl(const std::optional<std::string>&) {
    engine::log::Info("NativeHandle::WebView_LoadUrl no handle at this Modlue");
}

void NativeHandle::WebView_LoadData(const std::optional<std::string>&) {
    engine::log::Info("NativeHandle::WebView_LoadData no handle at this Modlue");
}

} // namespace hall
