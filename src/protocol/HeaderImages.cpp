// Player header images on the web server: their address and the blocking upload.

#include "core/HostSettings.h"
#include "engine/Log.h"
#include "engine/web/WebService.h"
#include "protocol/CommonFunctions.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace hall {
namespace {

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the lock exists even for a caller that runs during static initialisation.
std::mutex& SystemInfoMutex() {
    static std::mutex mutex;
    return mutex;
}

GlobalDef::System_Info& SystemInfoStore() {
    static GlobalDef::System_Info info;
    return info;
}

// Starts from the default of a fresh HostSettings, so a read before ApplySettings already has a
// value. It is atomic because it is read without the mutex above.
std::atomic<int>& TimeoutSeconds() {
    static std::atomic<int> seconds{HostSettings{}.httpTimeoutSeconds};
    return seconds;
}

} // namespace

// Replaces the three strings together under the lock, so a reader cannot combine a new server with
// an old directory. The argument is a by-value copy, which leaves only a move inside the lock.
void CommonFunctions::SetSystemInfo(GlobalDef::System_Info systemInfo) {
    std::lock_guard lock(SystemInfoMutex());
    SystemInfoStore() = std::move(systemInfo);
}

// Returns a copy made under the lock; a reference would let callers read the strings while
// SetSystemInfo replaces them.
GlobalDef::System_Info CommonFunctions::GetSystemInfo() {
    std::lock_guard lock(SystemInfoMutex());
    return SystemInfoStore();
}

void CommonFunctions::ApplySettings(const HostSettings& settings) {
    // The floor of 1 turns a setting of 0 or -5 into one second, so the limits derived in
    // UpLoadHeaderFile stay positive.
    TimeoutSeconds() = std::max(1, settings.httpTimeoutSeconds);
}

int CommonFunctions::HttpTimeoutSeconds() {
    return TimeoutSeconds();
}

// The dot is added here, so a custom extension is passed without one: user 42 with "jpg" ends in
// "/42.jpg". byGender counts only when bCustomHeader is false.
std::string CommonFunctions::GetHeaderAddress(bool bCustomHeader, std::uint8_t byGender,
                                              std::uint32_t dwUser_Id,
                                              std::string_view strHeaderExtensionName) {
    const GlobalDef::System_Info info = GetSystemInfo();
    // Default images are named by gender: "0" + gender + "png", after the dot (so "…/42.01png").
    const std::string extension =
        bCustomHeader ? std::string(strHeaderExtensionName) : "0" + std::to_string(byGender) + "png";
    return info.strWebServerAddress + "/" + info.strHeaderDir + "/" + std::to_string(dwUser_Id) + "." +
           extension;
}

// Works on bytes, not characters: a space becomes %20, and a two-byte UTF-8 letter C3 A9 becomes
// %C3%A9.
std::string CommonFunctions::EscapeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast the shift below
        // would give a negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

// Returns false when the transfer succeeded but the reply lacks "success"; strRespnse then holds
// that reply. A missing file or failed transfer throws instead and leaves strRespnse unchanged.
bool CommonFunctions::UpLoadHeaderFile(const std::string& strAccount, const std::string& strPassword,
                                       const std::string& strLocalFileName, std::string& strRespnse) {
    std::error_code error;
    // The error_code overload does not throw on a file system error; it returns false, so that
    // case ends in the same exception as a missing file.
    if (!std::filesystem::is_regular_file(strLocalFileName, error)) {
        const std::string why = "UpLoadHeaderFile: no header image file " + strLocalFileName;
        engine::log::Warning(why);
        throw std::runtime_error(why);
    }
    const GlobalDef::System_Info info = GetSystemInfo();

    // The address carries the password: it goes to the transfer and nowhere else (no log, no error text).
    engine::WebRequestOptions options;
    options.url = info.strWebServerAddress + "/" + info.strHeaderUpLoadPage +
                  "?Account=" + EscapeQueryValue(strAccount) + "&Password=" + EscapeQueryValue(strPassword);
    options.method = engine::WebMethod::Post;
    engine::WebFormFile file;
    file.name = "file";
    file.path = strLocalFileName;
    options.formFiles.push_back(std::move(file));
    // Widened before multiplying; 30 seconds give 30000 ms. The connect and low-speed limits below
    // are only ever lowered to fit this total, not raised.
    const long limitMs = static_cast<long>(HttpTimeoutSeconds()) * 1000;
    options.timeouts.totalMs = limitMs;
    options.timeouts.connectMs = std::min(options.timeouts.connectMs, limitMs);
    options.timeouts.lowSpeedSeconds = std::min<long>(options.timeouts.lowSpeedSeconds, HttpTimeoutSeconds());
    options.maxMemoryBytes = 16ll * 1024 * 1024;

    engine::InitWebGlobal();
    engine::WebResult result = engine::WebService::Perform(std::move(options));
    if (!result.succeeded) {
        const std::string why = "UpLoadHeaderFile: upload of the header image failed: " +
                                (result.timedOut ? std::string("timed out") : result.error);
        engine::log::Warning(why);
        throw std::runtime_error(why);
    }
    strRespnse = std::move(result.body);
    return strRespnse.find("success") != std::string::npos;
}

} // namespace hall
