#pragma once
// A small content folder written into a fresh temporary directory, and helpers to run hallpack.

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace packtest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& file);
std::string ReadText(const fs::path& file);
void WriteText(const fs::path& file, const std::string& text);
void WriteBytes(const fs::path& file, const Bytes& bytes);

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

/// Runs the hallpack executable with `args` (already quoted where needed).
RunResult RunHallpack(const std::string& args);

/// A temporary directory holding a content folder "content/" with three bundles:
///   common (button.png, click.wav, strings.txt), hall (LoginPanel template referring to
///   "common:button"; notice.txt), games (Table template; bundles.toml makes it depend on hall),
/// plus lua/, scenes/ and server/ (update directory "hall").
class PackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path m_dir;
    fs::path m_content;
    static constexpr std::uint8_t kKey = 0x3C;
    fs::path m_keyFile;
};

} // namespace packtest
