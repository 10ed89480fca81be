#pragma once
// Readers for the bytes of file URLs and archive entries, read in pieces so that a long read can be
// cancelled and reports progress like a network transfer.

#include "engine/web/WebUrl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

/// One local body, read front to back.
class LocalSource {
public:
    virtual ~LocalSource() = default;
    /// Total size in bytes.
    virtual std::int64_t Size() const = 0;
    /// Reads up to `size` bytes; 0 at the end, -1 on error (see Error()).
    virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
    const std::string& Error() const { return m_error; }

protected:
    std::string m_error;
};

/// Opens the file or archive entry that `target` names (kind File or ArchiveEntry). An archive that is
/// a folder is read as that folder; a regular file is read as a zip archive. Null with `error` set
/// when it cannot be opened.
std::unique_ptr<LocalSource> OpenLocalSource(const WebUrlTarget& target, std::string& error);

} // namespace engine
