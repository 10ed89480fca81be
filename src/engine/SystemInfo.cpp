/*
 * Queries the kernel, the C++ runtime and the machine id files afresh on each call; a source that
 * fails gives empty text, a zero or a fallback, not an error.
 */
#include "engine/SystemInfo.h"

#include "engine/Md5.h"

#include <fstream>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace engine {

namespace {

utsname Uname() {
    utsname info{};
    // Zeroed again on failure, so every field reads as an empty string.
    if (::uname(&info) != 0)
        info = utsname{};
    return info;
}

// A file that cannot be opened gives an empty line, which sends DeviceUniqueIdentifier to its next
// source.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::string SystemInfo::OperatingSystem() {
    const utsname info = Uname();
    return std::string(info.sysname) + " " + info.release;
}

std::string SystemInfo::DeviceModel() {
    return Uname().machine;
}

std::string SystemInfo::DeviceName() {
    return Uname().nodename;
}

int SystemInfo::ProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

int SystemInfo::SystemMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since a byte count can exceed 32 bits: 4194304 pages of 4096
    // bytes give 16384.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

std::string SystemInfo::DeviceUniqueIdentifier() {
    std::string id = FirstLine("/etc/machine-id");
    if (id.empty())
        id = FirstLine("/var/lib/dbus/machine-id");
    if (id.empty())
        id = DeviceName();
    return Md5Hex(id);
}

} // namespace engine
