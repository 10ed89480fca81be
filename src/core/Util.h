#pragma once
// File locations of the packaged content and the writable data directory, and the MD5 digests the
// hot update compares with. Script-visible as members of Util.

#include <string>
#include <string_view>

namespace hall {

class Util {
public:
    /// The writable data directory, ending in "/": persistent data root + "/" + lower-case AppName + "/".
    /// Computed on every call, since scripts may change AppName.
    static std::string DataPath();
    static std::string AppContentPath();
    static std::string AppContentPath_();
    static std::string GetRelativePath();
    static std::string GetRelativePath_();
    /// The whole file as text; throws std::runtime_error naming the file when it cannot be read.
    static std::string GetFileText(const std::string& path);
    /// Writes `bytes` to DataPath + folderName + fileName. Refuses names that escape the data directory.
    /// Returns false (with an error line) when refused or when the write fails.
    static bool SaveFile(const std::string& folderName, const std::string& fileName, std::string_view bytes);
    static bool CheckEnvironment() { return true; }
    static int CheckRuntimeFile();

    /// Digest of a file; logs "md5file() fail :" + file and rethrows when it cannot be read.
    static std::string md5file(const std::string& file);
    static std::string md5(std::string_view source);
    static std::string HashToMD5Hex(std::string_view sourceStr);
    static std::string GetMd5String(std::string_view str);
};

} // namespace hall
