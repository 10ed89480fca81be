/*
 * Gives the pack tests a small content folder written from code, helpers to read and write files,
 * and a way to run the hallpack program as a child process. SetUp builds the folder afresh under
 * the system's temporary directory and TearDown deletes it. Tests then change single files before
 * building, so the contents written here are part of what they expect.
 */
#include "PackFixture.h"

#include "engine/assets/Texture2D.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace packtest {

// A file that cannot be opened gives empty bytes and no error, so a test that needs the file
// should check the size or content.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    return Bytes(text.begin(), text.end());
}

std::string ReadText(const fs::path& file) {
    Bytes bytes = ReadBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// Missing parent folders are made and an existing file is replaced whole, which lets tests
// overwrite fixture files or add new ones with one call.
void WriteBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, Bytes(text.begin(), text.end()));
}

// The arguments pass through the shell as they are, so quoting is up to the caller.
RunResult RunHallpack(const std::string& args) {
    RunResult result;
    // popen carries only standard output, so standard error is merged into it; otherwise errors
    // and warnings would be missing from the result.
    const std::string command = std::string(HALLPACK_EXE) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself. A program ended by a signal has no
    // exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// The colours follow the position, so pixels differ across the image. x * 20 fits a byte only up
// to 12, enough for the 6 by 4 image used here.
Bytes Png(int w, int h) {
    engine::Texture2D texture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            texture.SetPixel(x, y,
                             {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 99, 255});
    return texture.EncodeToPNG();
}

Bytes Wav() {
    // The length is passed because the header holds zero bytes, at which a plain C string would
    // end. Its size fields match the six samples below, so adding a sample means changing them
    // too.
    const std::string header(
        "RIFF\x2a\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\x06\0\0\0", 44);
    Bytes bytes(header.begin(), header.end());
    for (std::uint8_t s : {128, 200, 255, 128, 56, 0})
        bytes.push_back(s);
    return bytes;
}

} // namespace

void PackTest::SetUp() {
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for folders made within one process.
    static std::atomic<int> counter{0};
    m_dir = fs::temp_directory_path() /
            ("hallpack-test-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_content = m_dir / "content";
    const fs::path& c = m_content;

    WriteText(c / "lua/Main.lua", "function Main()\n  print('hall')\nend\n");
    WriteText(c / "lua/config/resourceConfig.lua", "resourceConfig = {}\n");
    WriteText(c / "lua/Logic/Network.lua", "Network = {}\n");

    WriteBytes(c / "bundles/common/button.png", Png(6, 4));
    WriteBytes(c / "bundles/common/sounds/click.wav", Wav());
    WriteText(c / "bundles/common/strings.txt", "ok|cancel\n");
    // The sprite "common:button" makes this bundle refer to an asset of another one. The folder is
    // spelled "Hall", yet bundles.toml and the built file use "hall".
    WriteText(
        c / "bundles/Hall/LoginPanel.prefab.json",
        R"({"name": "LoginPanel", "components": [{"type": "Image", "fields": {"sprite": "common:button"}}],
                  "children": [{"name": "Label", "components": [{"type": "Text", "fields": {"text": "Score: 10"}}]}]})");
    WriteText(c / "bundles/Hall/notice.txt", "Welcome\n");
    WriteText(c / "bundles/games/Table.prefab.json", R"({"name": "Table"})");
    // ButtonLeft covers 3 of the 6 columns and all 4 rows of button.png, so the rectangle must be
    // kept in step with the image size above.
    WriteText(c / "bundles.toml", "[games]\ndependencies = [\"hall\"]\n\n[common.sprites.ButtonLeft]\n"
                                  "texture = \"button\"\nrect = [0, 0, 3, 4]\n");

    WriteText(c / "scenes/Start.json", R"({"name": "Start", "objects": []})");
    WriteText(c / "server/Urlconfig_inserver.txt", "127.0.0.1:8080\n");
    WriteText(c / "server/portconfig_inserver.txt", "6602|6620\n");
    WriteText(c / "server/productconfig_inserver.txt", "hall|hall|1\n");

    // The key file lies beside the content folder, not in it, so it is no part of what gets packed
    // but is still removed with m_dir.
    m_keyFile = m_dir / "bundle.key";
    WriteText(m_keyFile, "0x3C\n");
}

void PackTest::TearDown() {
    // With an error code remove_all reports failure without throwing, so cleaning up cannot fail a
    // test.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

} // namespace packtest
