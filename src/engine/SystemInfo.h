#pragma once
// What the machine the host runs on says about itself, read from the system on each call.

#include <string>

namespace engine {

class SystemInfo {
public:
    /// "Linux 6.1.0-18-amd64" (kernel name and release).
    static std::string OperatingSystem();
    /// The machine's hardware name ("x86_64").
    static std::string DeviceModel();
    /// The host name.
    static std::string DeviceName();
    /// Processors available to this process (at least 1).
    static int ProcessorCount();
    /// Physical memory in MiB (0 when the system does not say).
    static int SystemMemorySize();
    /// A stable identifier of this machine: the MD5 of its machine id, so the id itself never leaves
    /// the host; the MD5 of the host name when the machine has no id.
    static std::string DeviceUniqueIdentifier();
};

} // namespace engine
