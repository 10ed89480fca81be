#pragma once
// Where a transfer's body goes: memory, or a temporary file beside the target that replaces the target
// only when the whole body arrived and matched its digest. The old file stays until then. A file body
// is held in memory until it outgrows kHeldFileBytes: a small file is then created, written, flushed
// and renamed in one go by Commit, on whichever thread completes the transfer, so the thread that
// receives bodies neither waits on the file system for it nor spends its time hashing it.

#include "engine/Md5.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

/// Collects one body. Not thread-safe; lives on the thread that runs the transfer.
class BodySink {
public:
    /// Memory sink limited to `maxBytes`.
    explicit BodySink(std::int64_t maxBytes);
    /// File sink for `target`; `syncFolder` syncs its folder after the rename. With `resumeDigest`
    /// (32 hex digits) the body goes to "<target>.<digest>.resume", kept when the transfer stops short
    /// and continued by the next sink for the same target and digest.
    /// `fresh`: no unfinished body of that digest is there (it is not looked for).
    explicit BodySink(std::filesystem::path target, bool syncFolder = true, std::string resumeDigest = {},
                      bool fresh = false);
    /// A file body up to this size stays in memory until Commit (or Suspend) writes it.
    static constexpr std::size_t kHeldFileBytes = 256 * 1024;
    ~BodySink();
    BodySink(const BodySink&) = delete;
    BodySink& operator=(const BodySink&) = delete;

    /// Prepares a file sink: missing folders are created and an unfinished body of the same digest is
    /// opened to be continued; the temporary file of a new body is created once the body outgrows
    /// kHeldFileBytes, or by Commit. False with `error` set.
    bool Open(std::string& error);
    bool Write(const char* data, std::size_t size, std::string& error);
    /// The body's announced length, when known: room for a body held in memory is made at once.
    void Expect(std::int64_t size);
    /// Ends a complete body: checks `expectedMd5` (if not empty), then for a file flushes it to disk and
    /// renames it over the target. On false nothing was installed and the temporary file is gone.
    bool Commit(const std::string& expectedMd5, std::string& error);
    /// Drops a failed body; the target is left as it was.
    void Discard();
    /// Ends a transfer that stopped short: a resumable body is kept for the next attempt (one still
    /// held in memory is written out first), any other is dropped.
    void Suspend();
    /// The server sent the whole body instead of the rest: start the body again from its first byte.
    bool Restart(std::string& error);
    /// Bytes already on disk from an earlier attempt (0 unless resumable).
    std::int64_t ResumeFrom() const { return m_resumeFrom; }

    std::int64_t Size() const { return m_size; }
    std::string TakeBody() { return std::move(m_body); }
    const std::filesystem::path& TemporaryPath() const { return m_temporary; }

private:
    /// Creates the temporary file and writes the held bytes into it.
    bool Spill(std::string& error);
    /// Adds a held body to the digest (once).
    void HashHeld();
    bool WriteAll(const char* data, std::size_t size, std::string& error);

    bool m_toFile;
    bool m_syncFolder = true;
    bool m_fresh = false;
    std::string m_resumeDigest;
    std::int64_t m_resumeFrom = 0;
    std::int64_t m_maxBytes = 0;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
    std::string m_body;        // a memory sink's body, or a file body held until it is written
    bool m_held = false;       // a file body not written yet: m_temporary is only a name
    bool m_heldHashed = false; // the held bytes are in m_md5 (no more may be added)
    std::int64_t m_size = 0;
    Md5Stream m_md5;
};

/// Suffix of the temporary files of downloads in progress ("<name>.<id>.partial"). A file with this
/// suffix left by an interrupted run is never a valid download.
inline constexpr std::string_view kPartialDownloadSuffix = ".partial";
/// Suffix of a resumable unfinished download ("<name>.<digest>.resume"): kept across runs, because
/// its digest says which file it belongs to, and only ever completed into a file of that digest.
inline constexpr std::string_view kResumableDownloadSuffix = ".resume";

/// A fresh temporary name beside `target` ("<target>.<id>.partial"), the form the leftovers sweep
/// removes: every file written through a temporary and renamed into place uses it, so a run killed
/// mid-write leaves nothing a later start keeps.
std::filesystem::path PartialPathFor(const std::filesystem::path& target);

/// Writes `bytes` to `target` through PartialPathFor(target), then renames it over `target`: a failed
/// write never loses the old file. False (the temporary removed) on failure.
bool WriteFileReplacing(const std::filesystem::path& target, const std::string& bytes);

/// The bytes of a regular file (not through a link), read in one go; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& text);

/// Removes every leftover temporary download file below `folder`; returns how many were removed.
int RemoveLeftoverDownloads(const std::filesystem::path& folder);

} // namespace engine
