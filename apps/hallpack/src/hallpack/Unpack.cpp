/*
 * Unscrambles a bundle file in memory, extracts its zip entries below a folder and then tests
 * whether the same bytes load as a bundle. Failing to open or read the archive is an error, while
 * failing the final load is only noted in the result, because the extracted files are still useful
 * for inspection.
 */
#include "hallpack/Unpack.h"

#include "engine/SafePath.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/ZipArchive.h"
#include "hallpack/PackError.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace hall {

UnpackResult UnpackBundle(const fs::path& bundleFile, const fs::path& dir, std::uint8_t key) {
    std::ifstream in(bundleFile, std::ios::binary);
    if (!in)
        throw PackError(bundleFile.string() + ": cannot be read");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = bundleFile.filename().string();
    UnpackResult result;
    try {
        engine::UnscrambleBundleBytes(bytes, key, name);
        engine::ZipReader archive(bytes, engine::BundleContext(name));
        std::vector<std::string> names = archive.EntryNames();
        // Checks every name before writing the first, so one bad name stops the run with nothing
        // extracted. The unchecked dereference in the next loop relies on this pass.
        for (const std::string& entry : names)
            if (!engine::ResolveInside(dir, entry))
                throw PackError(bundleFile.string() + ": entry '" + entry + "' would be written outside " +
                                dir.string());
        for (const std::string& entry : names) {
            // A trailing slash marks a folder entry, which has no data; folders are made from the
            // paths of the files instead.
            if (entry.back() == '/')
                continue;
            std::vector<std::uint8_t> data = archive.Read(entry);
            const fs::path target = *engine::ResolveInside(dir, entry);
            fs::create_directories(target.parent_path());
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            // Closing flushes the buffer, so the test below also sees errors that appear only
            // then, such as a full disk.
            out.close();
            if (!out)
                throw PackError(target.string() + ": cannot be written");
            result.entries.push_back(entry);
        }
        try {
            engine::AssetBundle::LoadFromMemory(std::move(bytes), name);
        } catch (const engine::AssetError& e) {
            result.bundleProblem = e.what();
        }
    } catch (const engine::AssetError& e) {
        throw PackError(bundleFile.string() + ": " + e.what() + " (is the bundle key right?)");
    }
    return result;
}

} // namespace hall
