#pragma once
// Zip archives in memory, on libzip: the reader behind bundle loading and the deterministic writer
// behind packing (fixed time stamps, fixed attributes, the entry order given).

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace engine {

/// Largest entry a reader inflates (a guard against archives that claim huge sizes).
inline constexpr std::uint64_t kMaxZipEntryBytes = 256ull * 1024 * 1024;

/// Read access to a zip archive held in memory. Reads are serialised, so one reader may serve several
/// threads at once.
class ZipReader {
public:
    /// Opens the archive in `bytes` (kept by the reader). `context` starts every error message
    /// ("bundle 'hall.assetbundle'"). Throws AssetError when the bytes are not a zip archive.
    ZipReader(std::vector<std::uint8_t> bytes, std::string context);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    /// Entry names in archive order (directories included, as stored).
    std::vector<std::string> EntryNames() const;
    bool Has(std::string_view name) const;
    /// The inflated bytes of entry `name`. Throws AssetError naming the entry when it is missing,
    /// larger than `maxBytes`, or corrupt.
    std::vector<std::uint8_t> Read(std::string_view name, std::uint64_t maxBytes = kMaxZipEntryBytes) const;
    std::size_t ArchiveSize() const { return m_bytes.size(); }
    const std::string& Context() const { return m_context; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::string m_context;
    mutable std::mutex m_mutex;
    struct zip* m_zip = nullptr;
};

/// Builds a zip archive in memory. Same entries in the same order give the same bytes.
class ZipWriter {
public:
    /// Adds an entry; `compress` chooses deflate (level 9) over storing (for data already compressed).
    void Add(std::string name, std::vector<std::uint8_t> data, bool compress);
    /// The archive bytes. Throws AssetError when libzip fails.
    std::vector<std::uint8_t> Finish() const;

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> data;
        bool compress;
    };
    std::vector<Entry> m_entries;
};

} // namespace engine
