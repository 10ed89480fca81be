/*
 * Works out where packaged and writable files live on the current platform, and reads, writes and
 * digests files there. The locations are built by plain string joining, so the directory strings
 * end in "/" and callers append names directly. SaveFile builds on DataPath and checks both name
 * parts before it touches the disk. Failures are reported in two ways: reading and file digests
 * throw, while saving logs an error and returns false.
 */
#include "core/Util.h"

#include "core/AppConst.h"
#include "core/Platform.h"
#include "engine/Log.h"
#include "engine/Md5.h"
#include "engine/SafePath.h"
#include "engine/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace hall {

namespace fs = std::filesystem;

namespace {

std::string CurrentDirectoryWithSlashes() {
    std::string dir = fs::current_path().string();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    return dir;
}

/// The folder names of the data directory that SaveFile accepts: "" or "a/b/" (a safe relative path
/// with its own trailing "/").
bool IsSafeFolder(const std::string& folder) {
    if (folder.empty())
        return true;
    // SaveFile joins folder and file without adding a separator, so "a/b" is refused: with "x.txt"
    // it would become "a/bx.txt". For "a/b/" the part checked below is "a/b".
    if (folder.back() != '/')
        return false;
    return engine::IsSafeRelativeName(std::string_view(folder).substr(0, folder.size() - 1));
}

} // namespace

std::string Util::DataPath() {
    const std::string name = engine::AsciiLower(AppConst::AppName);
    if (IsMobilePlatform())
        return PersistentDataPath() + "/" + name + "/";
    if (CurrentPlatform() == RuntimePlatform::OSXEditor) {
        std::string dataPath = EngineDataPath();
        // Puts the data directory beside the engine's data folder: "/proj/Assets" with the name
        // "hall" gives "/proj/hall/". Without any "/" rfind returns npos, npos + 1 wraps to 0, and
        // the result is the relative "hall/".
        return dataPath.substr(0, dataPath.rfind('/') + 1) + name + "/";
    }
    // "c:/" does not exist here: the persistent data root serves every desktop platform.
    return PersistentDataPath() + "/" + name + "/";
}

std::string Util::AppContentPath() {
    switch (CurrentPlatform()) {
    case RuntimePlatform::Android:
        return "jar:file://" + EngineDataPath() + "!/assets/";
    case RuntimePlatform::IPhonePlayer:
        return EngineDataPath() + "/Raw/";
    default:
        return EngineDataPath() + "/StreamingAssets/";
    }
}

// The same three locations as AppContentPath, in URL form. The Android string already carries its
// scheme and is therefore identical in both.
std::string Util::AppContentPath_() {
    switch (CurrentPlatform()) {
    case RuntimePlatform::Android:
        return "jar:file://" + EngineDataPath() + "!/assets/";
    case RuntimePlatform::IPhonePlayer:
        return "file:///" + EngineDataPath() + "/Raw/";
    default:
        return "file://" + EngineDataPath() + "/StreamingAssets/";
    }
}

// In the editor with UpdateMode off, content comes from the project under the working directory;
// in every other case it comes from the data directory. GetRelativePath_ makes the same choice but
// returns plain paths, so the two conditions have to stay alike.
std::string Util::GetRelativePath() {
    if (IsEditor() && !AppConst::UpdateMode)
        return "file://" + CurrentDirectoryWithSlashes() + "/Assets/StreamingAssets/";
    return "file:///" + DataPath();
}

std::string Util::GetRelativePath_() {
    if (IsEditor() && !AppConst::UpdateMode)
        return CurrentDirectoryWithSlashes() + "/Assets/StreamingAssets/";
    return DataPath();
}

std::string Util::GetFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    // An empty file sets failbit on the output stream only. The input stream is the one tested
    // below, so an empty file gives an empty string and no exception.
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return text.str();
}

bool Util::SaveFile(const std::string& folderName, const std::string& fileName, std::string_view bytes) {
    // The file name must be a single component; subfolders go through folderName, because only
    // that directory is created below.
    if (!IsSafeFolder(folderName) || !engine::IsSafeRelativeName(fileName) ||
        fileName.find('/') != std::string::npos) {
        engine::log::Error("SaveFile refused a name outside the data directory: " + folderName + fileName);
        return false;
    }
    const std::string folder = DataPath() + folderName;
    const std::string target = folder + fileName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        engine::log::Error("SaveFile cannot create " + folder + ": " + ec.message());
        return false;
    }
    // Written beside the target and renamed over it, so a failed write never loses the old file.
    const std::string temporary = target + ".tmp";
    {
        // The inner block ends the stream's life, so the file is closed before it is renamed. The
        // flush brings buffered write errors out while they can still be tested.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            engine::log::Error("SaveFile cannot write " + target);
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        engine::log::Error("SaveFile cannot replace " + target + ": " + ec.message());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Returns 0 outside the editor or when both folders are in place, -1 when StreamingAssets is
// missing, empty or lacks files.txt, and -2 when the generated bindings are missing or empty. The
// first problem found decides, so -1 hides a possible -2.
int Util::CheckRuntimeFile() {
    if (!IsEditor())
        return 0;
    const fs::path streaming = fs::path(EngineDataPath()) / "StreamingAssets";
    std::error_code ec;
    if (!fs::is_directory(streaming, ec) || fs::is_empty(streaming, ec) ||
        !fs::exists(streaming / "files.txt", ec))
        return -1;
    const fs::path generated = fs::path(AppConst::FrameworkRoot()) / "Binding" / "Generated";
    if (!fs::is_directory(generated, ec) || fs::is_empty(generated, ec))
        return -2;
    return 0;
}

std::string Util::md5file(const std::string& file) {
    try {
        return engine::Md5FileHex(file);
    } catch (const std::exception&) {
        engine::log::Error("md5file() fail :" + file);
        throw;
    }
}

std::string Util::md5(std::string_view source) {
    return engine::Md5Hex(source);
}

std::string Util::HashToMD5Hex(std::string_view sourceStr) {
    return engine::Md5Hex(sourceStr);
}

// Empty input gives an empty string here, whereas md5 and HashToMD5Hex pass it on and return
// whatever digest the engine computes.
std::string Util::GetMd5String(std::string_view str) {
    return str.empty() ? std::string() : engine::Md5Hex(str);
}

} // namespace hall
