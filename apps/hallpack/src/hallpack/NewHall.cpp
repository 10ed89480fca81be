/*
 * Unpacks built-in template files into a new or empty folder. WriteNewHall checks the folder
 * before the first write and stops at the first failure, leaving files already written in place.
 */
#include "hallpack/NewHall.h"

#include "engine/SafePath.h"
#include "hallpack/PackError.h"

#include <fstream>
#include <system_error>

namespace hall {

namespace fs = std::filesystem;

std::vector<std::string> WriteNewHall(const fs::path& dir, std::span<const embedded::File> files) {
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw PackError(dir.string() + ": exists and is not a folder");
        // is_empty returns false on an error, so an unreadable folder is refused as well.
        if (!fs::is_empty(dir, ec) || ec)
            throw PackError(dir.string() + ": the folder is not empty; give a new or empty folder");
    }
    std::vector<std::string> written;
    for (const embedded::File& file : files) {
        const std::string path(file.path);
        // Joining an absolute path would discard dir, and ".." could climb out of it.
        if (!engine::IsSafeRelativeName(path))
            throw PackError("template file '" + path + "' has an unsafe path");
        const fs::path target = dir / path;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw PackError(target.parent_path().string() + ": cannot be created: " + ec.message());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // Closing flushes buffered bytes, so a full disk may show only now; the stream is
        // therefore tested afterwards.
        out.close();
        if (!out)
            throw PackError(target.string() + ": cannot be written");
        written.push_back(path);
    }
    return written;
}

} // namespace hall
