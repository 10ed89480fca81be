/*
 * Reads and builds zip archives entirely in memory through libzip. The reader opens its archive
 * once over bytes it owns, and its lookups and reads then share that single handle under a mutex.
 * The writer only collects entries until Finish, which hands them to libzip, closes the archive to
 * make it write, and reads the result back from the memory source. Much of the care here is about
 * who owns a libzip source at each point, since success and failure of a call differ in that.
 * Failures surface as AssetError.
 */
#include "engine/assets/ZipArchive.h"

#include "engine/assets/AssetKind.h"

#include <zip.h>

namespace engine {

namespace {

// Copies the text before finishing the error object, because libzip owns the string and releases
// it there. The error must not be used afterwards.
std::string ZipErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Frees a libzip source unless ownership passed to an archive.
struct SourceGuard {
    zip_source_t* source;
    ~SourceGuard() {
        if (source)
            zip_source_free(source);
    }
};

// 1980-01-01 00:00:00, the earliest DOS time: packed archives carry no build time.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Midnight; fixed like the date, so that equal entries give equal bytes.
constexpr zip_uint16_t kDosTime = 0;
// Octal Unix mode: a regular file, readable by everyone and writable by its owner. It is shifted
// into the upper 16 bits of the external attributes when an entry is added.
constexpr zip_uint32_t kRegularFileMode = 0100644u;

} // namespace

ZipReader::ZipReader(std::vector<std::uint8_t> bytes, std::string context)
    : m_bytes(std::move(bytes)), m_context(std::move(context)) {
    if (m_bytes.empty())
        throw AssetError(m_context + ": not a zip archive (no data)");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from `m_bytes`, which therefore
    // must stay unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(m_bytes.data(), m_bytes.size(), 0, &error);
    if (!source)
        throw AssetError(m_context + ": cannot read the archive: " + ZipErrorText(&error));
    // The consistency check makes libzip compare the archive's headers while opening and refuse
    // one whose records disagree.
    m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive and must not be freed here.
        zip_source_free(source);
        throw AssetError(m_context + ": not a zip archive (" + ZipErrorText(&error) + ")");
    }
    zip_error_fini(&error);
}

ZipReader::~ZipReader() {
    // Discarding closes without writing. It runs before the members are destroyed, so the bytes
    // outlive the handle that reads them.
    if (m_zip)
        zip_discard(m_zip);
}

std::vector<std::string> ZipReader::EntryNames() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are the stored bytes without conversion. Has and Read look names up in the
        // same way, so a name listed here can be passed back to them.
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name)
            names.emplace_back(name);
    }
    return names;
}

bool ZipReader::Has(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return zip_name_locate(m_zip, std::string(name).c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::vector<std::uint8_t> ZipReader::Read(std::string_view name, std::uint64_t maxBytes) const {
    std::string entryName(name);
    auto fail = [&](const std::string& what) -> AssetError {
        return AssetError(m_context + ", entry '" + entryName + "': " + what);
    };
    // Held to the end of the read, because the lookup, the open entry and the error texts all use
    // the shared archive handle.
    std::lock_guard lock(m_mutex);
    zip_int64_t index = zip_name_locate(m_zip, entryName.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        throw fail("missing from the archive");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        throw fail(std::string("cannot be read: ") + zip_strerror(m_zip));
    // Checked before the buffer is allocated, since the size is only what the archive claims.
    if (stat.size > maxBytes)
        throw fail("too large (" + std::to_string(stat.size) + " bytes, at most " + std::to_string(maxBytes) +
                   ")");
    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw fail(std::string("cannot be opened: ") + zip_strerror(m_zip));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(stat.size));
    std::uint64_t done = 0;
    bool ok = true;
    while (done < stat.size) {
        // One call may return fewer bytes than asked for, hence the loop. A 0 here means that the
        // entry ended before its stated size, which counts as corrupt just like an error.
        zip_int64_t n = zip_fread(file, data.data() + done, stat.size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    // One more read reaches the end of the entry, where libzip checks the CRC.
    std::uint8_t probe;
    // Only 0, the end of the data, is good: a negative result is an error such as a wrong CRC, and
    // 1 means more data than stated. Empty entries skip the loop but still pass through this
    // check.
    if (ok && zip_fread(file, &probe, 1) != 0)
        ok = false;
    // The text belongs to the open entry, so it is copied before the close.
    std::string reason = ok ? std::string() : std::string(zip_file_strerror(file));
    zip_fclose(file);
    if (!ok)
        throw fail("corrupt (" + reason + ")");
    return data;
}

void ZipWriter::Add(std::string name, std::vector<std::uint8_t> data, bool compress) {
    m_entries.push_back(Entry{std::move(name), std::move(data), compress});
}

std::vector<std::uint8_t> ZipWriter::Finish() const {
    zip_error_t error;
    zip_error_init(&error);
    // Growable memory that receives the archive. The guard holds one reference on every way out,
    // including the throws.
    SourceGuard target{zip_source_buffer_create(nullptr, 0, 0, &error)};
    if (!target.source)
        throw AssetError("cannot create an archive: " + ZipErrorText(&error));
    zip_t* archive = zip_open_from_source(target.source, ZIP_TRUNCATE, &error);
    if (!archive)
        throw AssetError("cannot create an archive: " + ZipErrorText(&error));
    zip_error_fini(&error);
    // The archive frees the source on close; keep it to read the written bytes back.
    zip_source_keep(target.source);

    auto abandon = [&](const std::string& what) -> AssetError {
        // The message is taken first, because discarding destroys the archive along with its error
        // state. Discarding also drops the archive's reference to the target; the guard drops the
        // other.
        std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        return AssetError(text);
    };
    for (const Entry& entry : m_entries) {
        // The data is not copied, and libzip reads it only in zip_close, so `m_entries` must stay
        // unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.data.empty() ? nullptr : entry.data.data(),
                                               entry.data.size(), 0);
        if (!data)
            throw abandon("cannot add '" + entry.name + "'");
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Only a successful add passes the source to the archive.
            zip_source_free(data);
            throw abandon("cannot add '" + entry.name + "'");
        }
        auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     entry.compress ? 9 : 0) != 0 ||
            zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFileMode << 16) != 0)
            throw abandon("cannot set the attributes of '" + entry.name + "'");
    }
    // The compression and writing happen here. A failed close leaves the archive open, so abandon
    // still has to discard it.
    if (zip_close(archive) != 0)
        throw abandon("cannot write the archive");

    std::vector<std::uint8_t> bytes;
    zip_source_t* source = target.source;
    if (zip_source_open(source) != 0)
        throw AssetError("cannot read the written archive back");
    // The end position gives the size; the second seek goes back to the start for the read.
    bool ok = zip_source_seek(source, 0, SEEK_END) == 0;
    zip_int64_t size = ok ? zip_source_tell(source) : -1;
    ok = ok && size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = zip_source_read(source, bytes.data(), bytes.size()) == size;
    }
    zip_source_close(source);
    if (!ok)
        throw AssetError("cannot read the written archive back");
    return bytes;
}

} // namespace engine
