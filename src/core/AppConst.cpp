/*
 * Keeps the process-wide settings and steps through the server address lists. ApplySettings resets
 * the settings from a HostSettings, and InitProductParams can then replace the five product fields
 * from one string. The switch methods only change the current address and its counter; the URL
 * builders read that address on each call, so the next URL built follows the switch. The download
 * list starts empty after ApplySettings and has to be filled before GetResourceDownURL can select
 * an entry.
 */
#include "core/AppConst.h"

#include "core/HostSettings.h"
#include "core/Platform.h"
#include "engine/Log.h"

#include <algorithm>

namespace hall {

namespace {

// Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty piece.
// InitProductParams relies on this to detect blank fields.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

/// Index of the next entry after `current` (0 when `current` is absent or last).
std::size_t NextIndex(const std::vector<std::string>& list, const std::string& current) {
    // The position is looked up by text and the first match wins, so the rotation expects distinct
    // entries.
    auto it = std::find(list.begin(), list.end(), current);
    if (it == list.end())
        return 0;
    std::size_t next = static_cast<std::size_t>(it - list.begin()) + 1;
    return next >= list.size() ? 0 : next;
}

} // namespace

std::string AppConst::desIv = DefaultHostSettings().desIv;

void AppConst::ApplySettings(const HostSettings& s, const std::string& writableDataRoot) {
    resPathEncipherment = s.resPathEncipherment;
    m_key = s.bundleKey;
    UseApplicationPause = false;
    UseSocketTimeoutDetect = false;
    UseDependence = false;
    UpdateMode = true;
    AppName = s.appName;
    UserId.clear();
    SocketPort = 0;
    // This is the literal text "null", matching the header's default, so a test for an empty
    // string does not detect an unset address.
    SocketAddress = "null";
    Port = 0;
    Ip = "null";
    isDelovep = false;
    isShowLog = s.isShowLog;
    isSaveLog = s.isSaveLog;
    FramworkVersion = s.frameworkVersion;
    CheckWebUrl = s.checkWebUrl;
    m_kUpdateURL_list = s.resourceServers;
    // front() on an empty vector is undefined, hence the test; without servers the current address
    // is empty.
    m_kUpdateURL_current = m_kUpdateURL_list.empty() ? std::string() : m_kUpdateURL_list.front();
    m_kUpdateDirectory.clear();
    UpdateURLReqCount = 1;
    _urllist.clear();
    portlist.clear();
    m_TrueWebUrl_current.clear();
    RelDownURLReqCount = 1;
    ProductID = 1;
    AppBundleID = s.appBundleId;
    Ushare_SocialKey = s.socialKey;
    Ushare_WeChatAppID = s.weChatAppId;
    Ushare_WeChatAppSecret = s.weChatAppSecret;
    OutLogPath = writableDataRoot + "/outLog.txt";
    AccountLogPath = writableDataRoot + "/AccountLog.txt";
    down_extract_file.clear();
    down_file.clear();
    down_percent.clear();
    IsInHotupdateState = false;
    desIv = s.desIv;
}

// The trailing slash belongs to the result, because callers append it directly to a URL ending in
// a slash.
std::string AppConst::PlatformFolder() {
    switch (CurrentPlatform()) {
    case RuntimePlatform::Android:
        return "android/";
    case RuntimePlatform::IPhonePlayer:
    case RuntimePlatform::OSXEditor:
        return "iphone/";
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::WindowsEditor:
        return "windows/";
    case RuntimePlatform::LinuxPlayer:
        return "linux/";
    default:
        return "";
    }
}

// With current address "R/", directory "v1" and Android this gives "R/v1/android/". An unknown
// platform gives an empty string instead of a URL lacking its folder.
std::string AppConst::m_kProductResRootUrl() {
    std::string folder = PlatformFolder();
    return folder.empty() ? std::string() : WebUrl() + folder;
}

std::string AppConst::m_kDownLoadUrl() {
    std::string folder = PlatformFolder();
    return folder.empty() ? std::string() : TrueWebUrl() + folder;
}

std::string AppConst::FrameworkRoot() {
    return EngineDataPath() + "/LuaFramework";
}

bool AppConst::InitProductParams(const std::string& args) {
    // The arguments carry secrets: the error lines keep to their fixed texts.
    if (args.empty()) {
        engine::log::Error("致命错误：Init args Error:");
        return false;
    }
    std::vector<std::string> parts = Split(args, '|');
    if (parts.size() < 5) {
        engine::log::Error("致命错误：args 不完整:");
        return false;
    }
    // Every check finishes before the first assignment, so a refused string leaves the settings
    // untouched. Pieces after the fifth are ignored.
    for (std::size_t i = 0; i < 5; ++i) {
        if (parts[i].empty()) {
            engine::log::Error("致命错误：args 有项为空:");
            return false;
        }
    }
    AppBundleID = parts[0];
    Ushare_SocialKey = parts[1];
    Ushare_WeChatAppID = parts[2];
    Ushare_WeChatAppSecret = parts[3];
    AppName = parts[4];
    engine::log::Info("product args Inited");
    return true;
}

// With A, B, C and current C, the next entry is A; a current address not in the list also leads to
// A.
void AppConst::SwitchResourceURL() {
    // An empty list keeps the current entry; the attempt still counts.
    if (!m_kUpdateURL_list.empty())
        m_kUpdateURL_current = m_kUpdateURL_list[NextIndex(m_kUpdateURL_list, m_kUpdateURL_current)];
    ++UpdateURLReqCount;
}

void AppConst::SwitchResourceDownURL() {
    if (!_urllist.empty())
        m_TrueWebUrl_current = _urllist[NextIndex(_urllist, m_TrueWebUrl_current)];
    ++RelDownURLReqCount;
}

// Restarts the download rotation at the first entry, or leaves the address empty when the list is;
// the request counter is not reset.
void AppConst::GetResourceDownURL() {
    m_TrueWebUrl_current.clear();
    if (!_urllist.empty())
        m_TrueWebUrl_current = _urllist.front();
}

bool AppConst::GetResourceURLOver() {
    auto it = std::find(m_kUpdateURL_list.begin(), m_kUpdateURL_list.end(), m_kUpdateURL_current);
    std::size_t index =
        it == m_kUpdateURL_list.end() ? 0 : static_cast<std::size_t>(it - m_kUpdateURL_list.begin());
    // True on the last entry: with three entries, index 2 >= 2. The signed casts matter for an
    // empty list, where 0 >= -1 holds, while an unsigned size minus one would wrap to a huge
    // number.
    return static_cast<long long>(index) >= static_cast<long long>(m_kUpdateURL_list.size()) - 1;
}

DaTingVariable& DaTingVariable::getRef() {
    // Built on the first call and kept until the process exits, so the returned reference stays
    // valid between calls.
    static DaTingVariable instance;
    return instance;
}

} // namespace hall
