/*
 * Remembers the MD5 of files together with their stat data, so that unchanged files need not be
 * read again. Load fills the table from disk, Digests answers from it and hashes the rest in
 * parallel, and Save writes it back. m_mutex guards the table and its revision counters, because
 * the hashing workers call Record at the same time; hashing and disk writes run outside the lock.
 * Load comes first, since it sets the folder Save writes to and drops earlier entries.
 */
#include "update/DigestIndex.h"

#include "engine/Log.h"
#include "engine/Md5.h"
#include "engine/web/BodySink.h"
#include "update/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hall {

namespace fs = std::filesystem;

namespace {

// Load compares this line exactly. Changing it makes existing index files read as empty, which is
// the way to retire an old line format.
constexpr const char* kHeader = "hallhost digest index 1";
constexpr std::size_t kHashThreads = 8;

// Upper-case digits are refused, so a digest has one spelling and can be compared as plain text.
bool IsDigest(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::optional<DigestIndex::Stamp> DigestIndex::StampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return StampOf(st);
}

// Inode and device are kept too, so a file replaced by another of the same size and time still
// counts as changed.
std::optional<DigestIndex::Stamp> DigestIndex::StampOf(const struct ::stat& st) {
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    Stamp stamp;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    return stamp;
}

namespace {

/// Reads one unsigned or signed decimal number at `at` followed by a space; moves `at` past both.
template <class Int>
bool ReadField(std::string_view line, std::size_t& at, Int& value) {
    const char* begin = line.data() + at;
    const char* end = line.data() + line.size();
    auto [next, error] = std::from_chars(begin, end, value);
    // The number must be followed by a space, so a line cut inside a number fails. For "120 17 "
    // read at 0, the value is 120 and `at` moves to 4.
    if (error != std::errc() || next == end || *next != ' ')
        return false;
    at = static_cast<std::size_t>(next - line.data()) + 1;
    return true;
}

} // namespace

// The old state is cleared first, so each early return leaves an empty index with its folder set.
// Entries gather in a local table and are taken over only once the whole file has passed.
void DigestIndex::Load(const fs::path& folder) {
    std::lock_guard lock(m_mutex);
    m_folder = folder;
    m_entries.clear();
    m_revision = m_savedRevision = 0;
    std::string text;
    if (!engine::ReadWholeFile(folder / kFileName, text))
        return;
    std::string_view rest(text);
    auto nextLine = [&rest](std::string_view& line) {
        if (rest.empty())
            return false;
        std::size_t end = rest.find('\n');
        line = rest.substr(0, end);
        // A last line without a newline is still returned; the remainder is then empty and the
        // next call ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader)
        return;
    Entries entries;
    // One newline per entry plus the header and end lines makes this count large enough to avoid
    // rehashing.
    entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::size_t declared = 0;
    bool ended = false;
    while (nextLine(line)) {
        // An entry cannot be mistaken for this line: it starts with hexadecimal digits, and "n" is
        // not one.
        if (line.rfind("end ", 0) == 0) {
            std::string_view count = line.substr(4);
            auto [next, error] = std::from_chars(count.data(), count.data() + count.size(), declared);
            ended = error == std::errc() && next == count.data() + count.size();
            break;
        }
        // digest size mtime-seconds mtime-nanoseconds inode device path (the path runs to the end).
        Entry entry;
        // 32 digest characters, a space and at least one more character make 34; the number fields
        // start at 33.
        if (line.size() < 34 || line[32] != ' ')
            return; // damaged: rebuilt by hashing
        if (!IsDigest(line.substr(0, 32)))
            return;
        std::copy_n(line.data(), 32, entry.digest.begin());
        std::size_t at = 33;
        if (!ReadField(line, at, entry.stamp.size) || !ReadField(line, at, entry.stamp.mtimeSec) ||
            !ReadField(line, at, entry.stamp.mtimeNsec) || !ReadField(line, at, entry.stamp.inode) ||
            !ReadField(line, at, entry.stamp.device))
            return;
        // Taking the rest of the line lets a path contain spaces. Newlines cannot occur, as Record
        // refuses such paths.
        std::string path(line.substr(at));
        if (path.empty())
            return;
        // A repeated path replaces the earlier entry, so two lines for one path closed by "end 2"
        // leave one entry and the file is rejected.
        entries.insert_or_assign(std::move(path), std::move(entry));
    }
    // A cut file lacks its closing count: it is not trusted at all.
    if (!ended || declared != entries.size())
        return;
    m_entries = std::move(entries);
}

// The text and its revision are taken together under the lock, then written without it, so lookups
// and records do not wait for the disk.
bool DigestIndex::Save() const {
    std::string text;
    fs::path folder;
    std::uint64_t revision = 0;
    {
        std::lock_guard lock(m_mutex);
        folder = m_folder;
        revision = m_revision;
        text = std::string(kHeader) + "\n";
        // In path order, so that the same files always give the same index.
        std::vector<const Entries::value_type*> sorted;
        sorted.reserve(m_entries.size());
        for (const auto& item : m_entries)
            sorted.push_back(&item);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* item : sorted) {
            const std::string& path = item->first;
            const Entry& entry = item->second;
            const Stamp& s = entry.stamp;
            text.append(entry.Digest());
            text += " " + std::to_string(s.size) + " " + std::to_string(s.mtimeSec) + " " +
                    std::to_string(s.mtimeNsec) + " " + std::to_string(s.inode) + " " +
                    std::to_string(s.device) + " " + path + "\n";
        }
        text += "end " + std::to_string(m_entries.size()) + "\n";
    }
    if (folder.empty())
        return false;
    fs::path target = folder / kFileName;
    const fs::path temporary = engine::PartialPathFor(target);
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, instead of writing
    // through it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        engine::log::Error("GameManager: cannot write the digest index " + temporary.string() + ": " +
                           std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    // write may take only part of the data or be interrupted by a signal, so it repeats from where
    // it stopped. A result of 0 counts as failure and prevents an endless loop.
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that after a crash the final name does not point
    // to unwritten content.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left of && so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        engine::log::Error("GameManager: cannot replace the digest index " + target.string());
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Only the revision captured with the text counts as saved. If it was 5 and a Record during
    // the write made it 6, Changed() stays true. The max keeps an overlapping older save from
    // lowering the value.
    m_savedRevision = std::max(m_savedRevision, revision);
    return true;
}

// An outdated entry is treated as absent but left in place until Record overwrites it or Forget
// removes it.
std::optional<std::string> DigestIndex::Lookup(const std::string& file, const Stamp& stamp) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(file);
    if (it == m_entries.end() || !(it->second.stamp == stamp))
        return std::nullopt;
    return std::string(it->second.Digest());
}

// Both refusals protect the file format: Load would reject the whole index over one bad digest or
// a path split across lines.
void DigestIndex::Record(const std::string& file, const Stamp& stamp, const std::string& digest) {
    if (!IsDigest(digest) || file.find('\n') != std::string::npos)
        return;
    std::lock_guard lock(m_mutex);
    ++m_revision;
    Entry& entry = m_entries[file];
    entry.stamp = stamp;
    std::copy_n(digest.data(), 32, entry.digest.begin());
}

void DigestIndex::Forget(const std::string& file) {
    std::lock_guard lock(m_mutex);
    // Forgetting an unknown file leaves the revision alone, so it does not cause a needless save.
    if (m_entries.erase(file) > 0)
        ++m_revision;
}

bool DigestIndex::Changed() const {
    std::lock_guard lock(m_mutex);
    return m_revision != m_savedRevision;
}

std::size_t DigestIndex::Size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<std::string> DigestIndex::Digests(const std::vector<std::string>& files) {
    std::vector<std::optional<Stamp>> stamps(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        stamps[i] = StampOf(files[i]);
    return Digests(files, std::move(stamps));
}

// Results keep the order of `files`. A file without a stamp is not hashed and keeps an empty
// digest.
std::vector<std::string> DigestIndex::Digests(const std::vector<std::string>& files,
                                              std::vector<std::optional<Stamp>> stamps) {
    std::vector<std::string> digests(files.size());
    // Missing stamps become nullopt, so a short list cannot be read past its end.
    stamps.resize(files.size());
    std::vector<std::size_t> toHash;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!stamps[i])
            continue;
        if (std::optional<std::string> known = Lookup(files[i], *stamps[i]))
            digests[i] = *known;
        else
            toHash.push_back(i);
    }
    if (toHash.empty())
        return digests;
    // Each task writes only its own element of `digests`, which was sized beforehand, so those
    // writes need no lock.
    ParallelFor(toHash.size(), kHashThreads, [&](std::size_t k) {
        std::size_t i = toHash[k];
        // Caught inside the task, so one unreadable file costs only its own digest. It is not
        // recorded and will be tried again on the next call.
        try {
            digests[i] = engine::Md5FileHex(files[i]);
        } catch (const std::exception&) {
            engine::log::Error("md5file() fail :" + files[i]);
            digests[i].clear();
            return;
        }
        // A file that changed while it was read is not recorded: its stamp says nothing.
        if (StampOf(files[i]) == stamps[i])
            Record(files[i], *stamps[i], digests[i]);
    });
    // Counts failed attempts too. This happens outside the lock, which is why calls to Digests
    // must not overlap.
    m_hashed += toHash.size();
    return digests;
}

} // namespace hall
