/*
 * Opens a local file or a zip entry as a LocalSource that is read in pieces. OpenLocalSource picks
 * the reader by the kind of URL and, for an archive, by whether its path is a folder. The openers
 * return a source that owns its handles, or release what they opened and return null with the
 * error set.
 */
#include "engine/web/LocalSource.h"

#include "engine/SafePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zip.h>

namespace engine {
namespace {

class FileSource : public LocalSource {
public:
    FileSource(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::int64_t Size() const override { return m_size; }
    std::int64_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t got = ::read(m_fd, buffer, size);
            // A signal interrupted the read before any byte came; this is no failure, so it is
            // tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                m_error = std::string("read failed: ") + std::strerror(errno);
            return got;
        }
    }

private:
    int m_fd;
    std::int64_t m_size;
};

class ZipEntrySource : public LocalSource {
public:
    ZipEntrySource(zip_t* archive, zip_file_t* file, std::int64_t size)
        : m_archive(archive), m_file(file), m_size(size) {}
    ~ZipEntrySource() override {
        // The entry is closed before the archive it belongs to. zip_discard closes the archive
        // without writing anything back.
        zip_fclose(m_file);
        zip_discard(m_archive);
    }
    std::int64_t Size() const override { return m_size; }
    std::int64_t Read(char* buffer, std::size_t size) override {
        zip_int64_t got = zip_fread(m_file, buffer, size);
        if (got < 0)
            m_error = std::string("archive read failed: ") + zip_file_strerror(m_file);
        return got;
    }

private:
    zip_t* m_archive;
    zip_file_t* m_file;
    std::int64_t m_size;
};

std::unique_ptr<LocalSource> OpenFile(const std::filesystem::path& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // Asks the open descriptor and not the path, so type and size belong to the very file that
    // will be read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file: " + path.string();
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, static_cast<std::int64_t>(info.st_size));
}

std::unique_ptr<LocalSource> OpenZipEntry(const std::filesystem::path& archivePath, const std::string& entry,
                                          std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t zipError;
        // A failed zip_open leaves no archive to ask for a message, so the text is made from the
        // code alone.
        zip_error_init_with_code(&zipError, code);
        error = "cannot open archive " + archivePath.string() + ": " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_stat_t info;
    zip_stat_init(&info);
    // An entry whose size is unknown is refused too, since Size() must give the total before the
    // first read.
    if (zip_stat(archive, entry.c_str(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) {
        error = "no entry " + entry + " in archive " + archivePath.string();
        zip_discard(archive);
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
    if (!file) {
        error = "cannot read entry " + entry + " of archive " + archivePath.string() + ": " +
                zip_strerror(archive);
        zip_discard(archive);
        return nullptr;
    }
    return std::make_unique<ZipEntrySource>(archive, file, static_cast<std::int64_t>(info.size));
}

} // namespace

std::unique_ptr<LocalSource> OpenLocalSource(const WebUrlTarget& target, std::string& error) {
    if (target.kind == WebUrlKind::File)
        return OpenFile(target.path, error);
    if (target.kind != WebUrlKind::ArchiveEntry) {
        error = "not a local URL";
        return nullptr;
    }
    std::error_code ec;
    // A path that cannot be examined counts as no folder; opening it as a zip archive then
    // supplies the error.
    if (std::filesystem::is_directory(target.path, ec)) {
        auto inside = ResolveInside(target.path, target.entry);
        if (!inside) {
            error = "archive entry outside its folder: " + target.entry;
            return nullptr;
        }
        return OpenFile(*inside, error);
    }
    return OpenZipEntry(target.path, target.entry, error);
}

} // namespace engine
