/*
 * Finds an asset by a path without extension under the data path's "Resources" directory and
 * decodes it. Load tries the known extensions in turn and stops at the first regular file that can
 * serve the wanted kind. Results are remembered through weak pointers, so a repeated Load shares
 * an object as long as someone else still holds it, and UnloadUnusedAssets sweeps out the dead
 * entries.
 */
#include "engine/assets/Resources.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/audio/AudioSource.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace engine {

namespace {

struct Extension {
    const char* suffix;
    AssetKind kind;
};
// The order decides between files with the same stem: for kind Any, "Logo.png" wins over
// "Logo.txt".
constexpr Extension kExtensions[] = {
    {".png", AssetKind::Texture2D}, {".jpg", AssetKind::Texture2D},  {".jpeg", AssetKind::Texture2D},
    {".txt", AssetKind::TextAsset}, {".json", AssetKind::TextAsset}, {".bytes", AssetKind::TextAsset},
    {".xml", AssetKind::TextAsset}, {".csv", AssetKind::TextAsset},  {".lua", AssetKind::TextAsset},
    {".wav", AssetKind::AudioClip}, {".ogg", AssetKind::AudioClip},  {".prefab", AssetKind::Prefab},
};

bool Serves(AssetKind fileKind, AssetKind wanted) {
    // An image file can also serve a request for a sprite.
    return wanted == AssetKind::Any || wanted == fileKind ||
           (fileKind == AssetKind::Texture2D && wanted == AssetKind::Sprite);
}

std::map<std::string, std::weak_ptr<Object>>& Cache() {
    static std::map<std::string, std::weak_ptr<Object>> cache;
    return cache;
}

std::string LastSegment(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::shared_ptr<Object> Resources::Load(std::string_view path, AssetKind kind) {
    const std::filesystem::path base = std::filesystem::path(Application::DataPath()) / "Resources";
    for (const Extension& ext : kExtensions) {
        if (!Serves(ext.kind, kind))
            continue;
        const std::string name = std::string(path) + ext.suffix;
        // Resolved before the disk is touched. A refused path ends the whole load instead of
        // moving on to the next extension.
        std::optional<std::filesystem::path> file = ResolveInside(base, name);
        if (!file) {
            log::Warning("Resources: refused path " + std::string(path));
            return nullptr;
        }
        // With an error code the check does not throw; a failing query counts as "no such file".
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec))
            continue;
        const AssetKind produce = kind == AssetKind::Sprite ? AssetKind::Sprite : ext.kind;
        // The produced kind is part of the key, because one image can be loaded both as a texture
        // and as a sprite, which are different objects.
        const std::string key = name + "|" + std::string(AssetKindName(produce));
        if (auto cached = Cache()[key].lock())
            return cached;
        std::shared_ptr<Object> object;
        if (ext.kind == AssetKind::AudioClip) {
            // Audio takes the path without its extension and does not go through DecodeAsset.
            object = LoadBuiltinAudioClip(path);
        } else {
            std::ifstream in(*file, std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            BundleAssetInfo info;
            info.name = LastSegment(path);
            info.kind = ext.kind;
            info.entry = name;
            try {
                object = DecodeAsset(info, produce, bytes, "Resources");
            } catch (const std::exception& e) {
                // A file that is found but cannot be decoded ends the search; later extensions are
                // not tried.
                log::Warning(std::string("Resources: cannot load ") + file->string() + ": " + e.what());
                return nullptr;
            }
        }
        if (object)
            Cache()[key] = object;
        return object;
    }
    return nullptr;
}

// Destroys no asset: an expired entry's object is already gone, and live ones belong to their
// holders. Returns the number of entries dropped.
int Resources::UnloadUnusedAssets() {
    int forgotten = 0;
    for (auto it = Cache().begin(); it != Cache().end();) {
        if (it->second.expired()) {
            // erase returns the next iterator, so the loop advances by hand only in the other
            // branch.
            it = Cache().erase(it);
            ++forgotten;
        } else {
            ++it;
        }
    }
    return forgotten;
}

} // namespace engine
