#pragma once
// The local digest index: what each file's MD5 was when it last had a given size, modification time
// (with nanoseconds) and inode, so a start re-hashes only the files whose stat changed. Kept in the
// data directory beside the version list, replaced atomically; a missing or damaged index reads as
// empty and is rebuilt by hashing.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct stat;

namespace hall {

class DigestIndex {
public:
    /// The index file's name in the data directory.
    static constexpr const char* kFileName = "files.digests";

    /// What identifies one version of a file on disk.
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t mtimeSec = 0;
        std::int64_t mtimeNsec = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    /// The stamp of a regular file (links followed), or nullopt when there is none.
    static std::optional<Stamp> StampOf(const std::filesystem::path& file);
    /// The stamp a stat (or lstat) call returned, or nullopt when it is not a regular file.
    static std::optional<Stamp> StampOf(const struct ::stat& st);

    /// Reads `folder`/kFileName; a missing, damaged or foreign file gives an empty index.
    void Load(const std::filesystem::path& folder);
    /// Writes the index through a temporary file (flushed) renamed into place. False on failure.
    bool Save() const;

    /// The recorded digest of `file` when its stamp is still `stamp`.
    std::optional<std::string> Lookup(const std::string& file, const Stamp& stamp) const;
    void Record(const std::string& file, const Stamp& stamp, const std::string& digest);
    void Forget(const std::string& file);

    /// The digests of `files` (empty text for a file that cannot be read): recorded ones where the stamp
    /// still matches, the rest hashed on worker threads and recorded. Any thread but one at a time.
    std::vector<std::string> Digests(const std::vector<std::string>& files);
    /// The same with the stamps the caller took already (one per file; nullopt: no such file).
    std::vector<std::string> Digests(const std::vector<std::string>& files,
                                     std::vector<std::optional<Stamp>> stamps);

    std::size_t Size() const;
    /// Whether entries were recorded or forgotten since the index was loaded or saved.
    bool Changed() const;
    /// Files hashed by Digests so far (the rest came from the index).
    std::uint64_t Hashed() const { return m_hashed; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    struct Entry {
        Stamp stamp;
        std::array<char, 32> digest; // lower-case hexadecimal (no allocation per entry)
        std::string_view Digest() const { return {digest.data(), digest.size()}; }
    };
    using Entries = std::unordered_map<std::string, Entry>;
    mutable std::mutex m_mutex;
    std::filesystem::path m_folder;
    Entries m_entries;
    std::uint64_t m_revision = 0;              // counts changes
    mutable std::uint64_t m_savedRevision = 0; // the revision the file on disk holds
    std::uint64_t m_hashed = 0;
};

} // namespace hall
