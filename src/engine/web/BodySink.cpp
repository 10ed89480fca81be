/*
 * Collects the body of a transfer in memory or in a file beside its target, and checks its MD5
 * before the file takes the target's name. The calls go Open, then Write for each piece, then
 * Commit; Suspend and Discard end an attempt early, the first keeping what can be resumed. A new
 * file body is held in memory (m_held) and gets a descriptor when it outgrows kHeldFileBytes, is
 * committed or is suspended; an existing resumable file is continued directly. The free functions
 * replace, read and clean up files by the same naming scheme.
 */
#include "engine/web/BodySink.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace engine {
namespace {

// Reads errno, so it has to be called right after the failing call, before a close or unlink can
// change it.
std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Unique per process and across processes (random start), so two downloads never share a file.
std::string NextTemporaryId() {
    static std::atomic<std::uint64_t> counter{std::random_device{}() * 0x9E3779B97F4A7C15ull};
    // The step is odd, so the counter passes through all 2^64 values before repeating, and
    // fetch_add gives each thread its own.
    std::uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(::getpid());
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the last digit backwards and keeps leading zeros: 0x2f becomes 000000000000002f.
    // IsPartialName relies on the fixed 16 digits.
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = hex[value & 15];
    return text;
}

// Accepts names of the form PartialPathFor makes: at least one character, a dot, 16 hex digits and
// the suffix. The 18 is 1 + 1 + 16.
bool IsPartialName(std::string_view name) {
    const std::size_t suffix = kPartialDownloadSuffix.size();
    if (name.size() < suffix + 18 || name.compare(name.size() - suffix, suffix, kPartialDownloadSuffix) != 0)
        return false;
    std::size_t idStart = name.size() - suffix - 16;
    if (name[idStart - 1] != '.')
        return false;
    for (std::size_t i = idStart; i < idStart + 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Flushing the folder makes the rename itself last through a crash. It is a best effort: failures
// are not reported. An empty path means the target lies in the current folder.
void SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

BodySink::BodySink(std::int64_t maxBytes) : m_toFile(false), m_maxBytes(maxBytes) {}

// The digest becomes part of the temporary's name. It is lower-cased so that either spelling finds
// the same file, and anything but 32 hex digits is dropped, which leaves the sink without
// resuming.
BodySink::BodySink(std::filesystem::path target, bool syncFolder, std::string resumeDigest, bool fresh)
    : m_toFile(true), m_syncFolder(syncFolder), m_fresh(fresh), m_resumeDigest(std::move(resumeDigest)),
      m_target(std::move(target)) {
    for (char& c : m_resumeDigest)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool digest =
        m_resumeDigest.size() == 32 && std::all_of(m_resumeDigest.begin(), m_resumeDigest.end(),
                                                   [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!digest)
        m_resumeDigest.clear();
}

BodySink::~BodySink() {
    Suspend();
}

bool BodySink::Restart(std::string& error) {
    if (m_held) {
        m_body.clear();
        m_heldHashed = false;
        m_md5 = Md5Stream();
        m_size = 0;
        m_resumeFrom = 0;
        return true;
    }
    if (!m_toFile || m_fd < 0)
        return true;
    // Truncating does not move the file position; without the seek the next write would leave a
    // gap of zeros at the start.
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
        error = ErrnoText("cannot start over", m_temporary);
        return false;
    }
    m_md5 = Md5Stream();
    m_size = 0;
    m_resumeFrom = 0;
    return true;
}

// Keeps the bytes so far for a later attempt, which needs a digest and at least something
// received; otherwise everything is discarded. Held bytes are first written out under the
// resumable name.
void BodySink::Suspend() {
    if (m_resumeDigest.empty() || m_temporary.empty() || (m_held && m_body.empty())) {
        Discard();
        return;
    }
    std::string error;
    if (m_held && !Spill(error)) {
        Discard();
        return;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // With the name forgotten, a later Discard, such as the one from the destructor, cannot delete
    // the file just kept.
    m_temporary.clear();
    m_body.clear();
}

// Picks one of three starts: without a digest, a random name and a held body; with m_fresh, the
// resumable name but no look at an old file; otherwise the old file is opened, hashed and
// continued.
bool BodySink::Open(std::string& error) {
    if (!m_toFile)
        return true;
    std::error_code ec;
    auto folder = m_target.parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create folder " + folder.string() + ": " + ec.message();
        return false;
    }
    m_temporary = m_target;
    if (m_resumeDigest.empty()) {
        m_temporary = PartialPathFor(m_target);
        m_held = true;
        return true;
    }
    m_temporary += "." + m_resumeDigest + std::string(kResumableDownloadSuffix);
    if (m_fresh) {
        m_held = true;
        return true;
    }
    m_fd = ::open(m_temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0 && errno == ENOENT) {
        m_held = true; // nothing to continue
        return true;
    }
    if (m_fd < 0) {
        error = ErrnoText("cannot open", m_temporary);
        m_temporary.clear();
        return false;
    }
    {
        // What an earlier attempt left: its bytes count towards the digest, the rest is asked for.
        char buffer[64 * 1024];
        // Reading to the end also leaves the file position there, so the next write appends.
        for (;;) {
            ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = ErrnoText("cannot read", m_temporary);
                Discard();
                return false;
            }
            if (got == 0)
                break;
            m_md5.Update(buffer, static_cast<std::size_t>(got));
            m_size += got;
        }
        // With 1000 bytes left from before, offsets 0 to 999 are present and the rest starts at
        // 1000.
        m_resumeFrom = m_size;
    }
    return true;
}

// The size limit applies to memory bodies only. A file body stays held while it fits; the piece
// that would pass kHeldFileBytes first spills the held bytes, which also hashes them, and is then
// written and hashed itself, so the digest sees the bytes in order.
bool BodySink::Write(const char* data, std::size_t size, std::string& error) {
    if (!m_toFile) {
        if (m_size + static_cast<std::int64_t>(size) > m_maxBytes) {
            error = "body larger than " + std::to_string(m_maxBytes) + " bytes";
            return false;
        }
        m_body.append(data, size);
    } else if (m_held && m_body.size() + size <= kHeldFileBytes) {
        // Hashed by Commit, on the thread that completes the transfer.
        m_body.append(data, size);
        m_size += static_cast<std::int64_t>(size);
        return true;
    } else if ((m_held && !Spill(error)) || !WriteAll(data, size, error)) {
        return false;
    }
    m_md5.Update(data, size);
    m_size += static_cast<std::int64_t>(size);
    return true;
}

// Only a hint that saves reallocations. Larger sizes are ignored, since such a body will not stay
// in memory.
void BodySink::Expect(std::int64_t size) {
    if (m_held && size > 0 && static_cast<std::size_t>(size) <= kHeldFileBytes)
        m_body.reserve(static_cast<std::size_t>(size));
}

// Commit calls this and may reach it again through Spill; the flag keeps the bytes from being
// counted twice.
void BodySink::HashHeld() {
    if (m_held && !m_heldHashed) {
        m_md5.Update(m_body.data(), m_body.size());
        m_heldHashed = true;
    }
}

// write() may take only part of the data, so it is repeated from where it stopped. A result of 0
// counts as a failure, which prevents an endless loop.
bool BodySink::WriteAll(const char* data, std::size_t size, std::string& error) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(m_fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = ErrnoText("cannot write", m_temporary);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Moves the held body to its file. A random name must not exist yet (O_EXCL).
bool BodySink::Spill(std::string& error) {
    // A resumable name may be left by a run killed while it wrote one: what it holds is replaced.
    int flags = m_resumeDigest.empty() ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC
                                       : O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    HashHeld();
    m_fd = ::open(m_temporary.c_str(), flags, 0644);
    // From here on Discard may delete the file. If the open failed, the name is cleared below so
    // that nothing is deleted.
    m_held = false;
    if (m_fd < 0) {
        error = ErrnoText("cannot create", m_temporary);
        m_temporary.clear();
        std::string().swap(m_body);
        return false;
    }
    bool written = WriteAll(m_body.data(), m_body.size(), error);
    std::string().swap(m_body);
    return written;
}

// An empty expectedMd5 skips the comparison. The check comes before Spill, so a small body that
// does not match never reaches the disk; a mismatch also deletes a resumed file, and the next
// attempt starts from nothing.
bool BodySink::Commit(const std::string& expectedMd5, std::string& error) {
    HashHeld();
    if (!expectedMd5.empty()) {
        std::string actual = m_md5.HexDigest();
        std::string expected = expectedMd5;
        for (char& c : expected)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (actual != expected) {
            error = "MD5 mismatch: expected " + expected + ", received " + actual;
            Discard();
            return false;
        }
    }
    if (!m_toFile)
        return true;
    if (m_held && !Spill(error)) {
        Discard();
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(m_fd) != 0) {
        error = ErrnoText("cannot flush", m_temporary);
        Discard();
        return false;
    }
    int fd = m_fd;
    // Cleared before closing so that Discard does not close the same descriptor again. A failed
    // close counts, as it may report a late write error.
    m_fd = -1;
    if (::close(fd) != 0) {
        error = ErrnoText("cannot close", m_temporary);
        Discard();
        return false;
    }
    // rename() replaces the target in one step: readers see the old file or the new one, never a mix.
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = ErrnoText("cannot rename into place", m_target);
        Discard();
        return false;
    }
    m_temporary.clear();
    if (m_syncFolder)
        SyncFolder(m_target.parent_path());
    return true;
}

void BodySink::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // While the body is held, this sink has created no file; one under the resumable name comes
    // from an earlier attempt and stays.
    if (!m_temporary.empty() && !m_held)
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    m_held = false;
    m_heldHashed = false;
    std::string().swap(m_body);
}

// The temporary lies in the target's own folder, because rename() does not work across file
// systems.
std::filesystem::path PartialPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += "." + NextTemporaryId() + std::string(kPartialDownloadSuffix);
    return temporary;
}

bool WriteFileReplacing(const std::filesystem::path& target, const std::string& bytes) {
    const std::filesystem::path temporary = PartialPathFor(target);
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered data may fail only when it is written out, so the flush comes before the check.
        // The check also catches a failed open.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// Reads a regular file and refuses a link as the last part of the path. The size is taken once: a
// file that shrinks meanwhile gives false, and growth is not read. On false, text may hold partial
// data.
bool ReadWholeFile(const std::filesystem::path& file, std::string& text) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
        text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

namespace {

// One folder's entries by their types from the directory itself (no stat per file: a data directory
// holds thousands of files), descending into real subfolders only: a link to a folder is not
// followed, so nothing outside the folder is ever removed.
int RemoveLeftoversIn(int folder) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        struct stat st {};
        // Some file systems do not report the type. The lookup does not follow links, so a link is
        // still seen as one.
        if (type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISREG(st.st_mode) ? DT_REG
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : 0;
        if (type == DT_DIR) {
            int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                removed += RemoveLeftoversIn(sub);
            continue;
        }
        if (!IsPartialName(name))
            continue;
        // A link counts by what it names, as a regular file; the link itself is what goes.
        if (type == DT_LNK && !(::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)))
            continue;
        if ((type == DT_REG || type == DT_LNK) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

// The folder itself may be a link; only links below it are not followed. Partial files of
// transfers still running match too, so call it before any start there. A folder that cannot be
// opened gives 0.
int RemoveLeftoverDownloads(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : RemoveLeftoversIn(fd);
}

} // namespace engine
