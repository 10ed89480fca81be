#pragma once
// Shared pieces of the web tests: a scratch folder, file helpers and a frame-like poll loop.

#include "engine/Md5.h"
#include "engine/web/BodySink.h"
#include "engine/web/WebService.h"
#include "support/Files.h"
#include "support/WaitFor.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace webtest {

/// A fresh folder under the system's temporary folder, removed with everything in it.
using testsupport::ReadFile;
using testsupport::ScratchFolder;
using testsupport::WriteFile;

/// Bytes that differ at every position, so a shifted or truncated copy never matches.
inline std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

inline std::string Md5Of(const std::string& bytes) {
    engine::Md5Stream md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.HexDigest();
}

/// Files in `folder` whose name ends in ".partial" (temporary downloads left behind).
inline int CountPartials(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".partial")
            ++count;
    return count;
}

/// Polls like the frame loop until `done()` holds; false after the safety time-out.
template <class Done>
bool PollUntil(engine::WebService& service, Done done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    service.Poll();
    return testsupport::StepUntil([&] { service.Poll(); }, done, limit);
}

inline bool PollUntilDone(engine::WebService& service, const engine::WebRequest& request) {
    return PollUntil(service, [&] { return request.IsDone(); });
}

} // namespace webtest
