/*
 * Creates, writes and reads the key pair files of signed releases. Writing checks both targets
 * first, then generates the pair and passes each file to WriteNew, which syncs the data to disk
 * before it reports success. Reading checks the permissions before it parses the content.
 */
#include "hallpack/ReleaseKeys.h"

#include "hallpack/PackError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace hall {

namespace {

/// Writes `text` to a new file of mode `mode`; with `replace`, through a fresh temporary file renamed
/// over `path`. O_EXCL and O_NOFOLLOW: never through a link, never over a file by accident.
void WriteNew(const fs::path& path, const std::string& text, mode_t mode, bool replace) {
    const fs::path target = replace ? fs::path(path.string() + ".new-hallpack") : path;
    // Clears a temporary file left by an interrupted run, which O_EXCL would otherwise refuse.
    if (replace)
        ::unlink(target.c_str());
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            throw PackError(path.string() + ": exists; give --force to replace it");
        throw PackError(path.string() + ": cannot be created: " + std::strerror(errno));
    }
    // The umask must not widen or narrow what the file is meant to be.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t written = 0;
    // write may take only part of the text, so the loop continues from what was written; a signal
    // just repeats the call.
    while (ok && written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<std::size_t>(n);
    }
    // The call stands before "&& ok" so that fsync and close run even after a failed write and the
    // descriptor is not leaked. Syncing before the rename keeps path from naming unfinished data.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && replace)
        ok = ::rename(target.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(target.c_str());
        throw PackError(path.string() + ": cannot be written");
    }
}

} // namespace

fs::path PublicKeyFileOf(const fs::path& keyFile) {
    // Appends to the whole name: "a.key" gives "a.key.pub", keeping the first extension.
    return keyFile.string() + ".pub";
}

ReleaseKeyPair WriteNewReleaseKey(const fs::path& keyFile, bool force) {
    const fs::path pub = PublicKeyFileOf(keyFile);
    std::error_code ec;
    // Looks at both files before writing either, so an old public file cannot leave a new private
    // key alone beside it. symlink_status also notices a dangling link.
    if (!force)
        for (const fs::path& file : {keyFile, pub})
            if (fs::exists(fs::symlink_status(file, ec)))
                throw PackError(file.string() + ": exists; give --force to replace it");
    ReleaseKeyPair pair;
    try {
        pair = GenerateReleaseKeyPair();
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    WriteNew(keyFile, FormatReleaseKeyFile(pair), 0600, force);
    WriteNew(pub, pair.publicKey.Text() + "\n", 0644, force);
    return pair;
}

ReleaseKeyPair ReadReleaseKeyFile(const fs::path& keyFile) {
    struct stat info {};
    if (::stat(keyFile.c_str(), &info) != 0)
        throw PackError(keyFile.string() + ": the signing key cannot be read");
    // Octal 077 covers all group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0.
    if ((info.st_mode & 077) != 0)
        throw PackError(keyFile.string() + ": the signing key may be read by others; chmod 600 it");
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in)
        throw PackError(keyFile.string() + ": the signing key cannot be read");
    std::string why;
    std::optional<ReleaseKeyPair> pair = ParseReleaseKeyFile(buffer.str(), &why);
    if (!pair)
        throw PackError(keyFile.string() + ": " + why);
    return *pair;
}

} // namespace hall
