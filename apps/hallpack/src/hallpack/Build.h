#pragma once
// `hallpack build`: a content source in, a version tree out (and, on request, the app folder).
//
//   OUT/<update dir>/<platform>/files.txt, files.txt.sig (when signed), lua/..., <bundle>.assetbundle...,
//                               StreamingAssets
//   OUT/CommonQuorvex/Urlconfig_inserver.txt, portconfig_inserver.txt, productconfig_inserver.txt
//   APPDIR/scenes/..., APPDIR/StreamingAssets/ (a copy of the platform folder, for first-run extraction)

#include "core/ReleaseSignature.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace hall {

struct BuildOptions {
    std::filesystem::path source;
    std::filesystem::path out;
    /// "linux", "android", "iphone" or "windows".
    std::string platform = "linux";
    /// The update directory; when absent, taken from server/productconfig_inserver.txt (the entry the
    /// host would apply for `frameworkVersion`).
    std::optional<std::string> updateDir;
    std::optional<std::filesystem::path> appDir;
    std::uint8_t bundleKey = 0;
    std::string frameworkVersion = "1.0.0";
    /// Signs files.txt (files.txt.sig beside it, also in the app folder) with this key.
    std::optional<ReleaseKeyPair> signKey;
    /// The release counter of the signature; absent: one more than the signature of the tree being
    /// replaced, or 1 for a new tree. A counter below the replaced tree's is refused.
    std::optional<std::uint64_t> release;
    /// Progress lines ("[2/5] bundle hall.assetbundle"); may be empty.
    std::function<void(const std::string&)> progress;
};

struct BuiltFile {
    std::string path; ///< relative to the platform folder
    std::string md5;
    std::uintmax_t size = 0;
};

struct BuiltBundle {
    std::string fileName;
    std::string hash;                      ///< MD5 of the bundle file as stored (also its files.txt digest)
    std::vector<std::string> dependencies; ///< full, in load order
    std::vector<std::string> assets;
};

struct BuildReport {
    std::filesystem::path tree; ///< the platform folder
    std::string updateDir;
    std::string platform;
    std::vector<BuiltFile> files; ///< as listed in files.txt
    std::vector<BuiltBundle> bundles;
    std::optional<std::filesystem::path> appDir;
    std::vector<std::string> warnings;
    /// The signed release counter and key ("ed25519:..."), when signed.
    std::optional<std::uint64_t> release;
    std::string signedBy;
};

/// Builds the tree. Throws PackError naming the file at fault; nothing of an earlier build is replaced
/// unless the new tree was written completely.
BuildReport BuildTree(const BuildOptions& options);

/// The platform folder name for a platform ("linux" -> "linux"); throws PackError for others.
std::string PlatformFolder(const std::string& platform);

/// The update directory the host would pick from a product configuration text for `frameworkVersion`
/// (the last default entry met, or the first matching version entry); nullopt when none applies.
/// The release counter of the signature in `tree` (the platform folder), if it holds a readable one.
std::optional<std::uint64_t> SignedReleaseOf(const std::filesystem::path& tree);

std::optional<std::string> UpdateDirFromProductConfig(const std::string& text,
                                                      const std::string& frameworkVersion);

nlohmann::json ReportToJson(const BuildReport& report);

} // namespace hall
