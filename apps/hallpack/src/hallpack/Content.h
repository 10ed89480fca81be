#pragma once
// A content source as authors lay it out (see apps/hallpack/README.md): lua/, bundles/<name>/,
// bundles.toml, scenes/, server/. Scanning only reads; it checks names and layout, not file contents.

#include "engine/assets/AssetKind.h"
#include "engine/assets/Sprite.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hall {

/// The three configuration texts of a resource server's "CommonQuorvex/" folder.
inline const std::vector<std::string> kServerTexts = {"Urlconfig_inserver.txt", "portconfig_inserver.txt",
                                                      "productconfig_inserver.txt"};

/// One file of a bundle folder.
struct ContentAsset {
    std::string name; ///< asset name: the file name without its type suffix
    engine::AssetKind kind;
    std::string entry; ///< path inside the bundle folder, "/"-separated
    std::filesystem::path file;
};

/// A sprite declared in bundles.toml over a texture asset of the same bundle.
struct ContentSprite {
    std::string name;
    std::string texture; ///< asset name of the texture
    engine::SpriteLayout layout;
};

/// One folder of bundles/.
struct ContentBundle {
    std::string folder;                            ///< folder name as written
    std::string fileName;                          ///< lower-case folder name + ".assetbundle"
    std::vector<ContentAsset> assets;              ///< sorted by entry
    std::vector<ContentSprite> sprites;            ///< sorted by name
    std::vector<std::string> declaredDependencies; ///< bundle file names from bundles.toml, sorted
};

struct ContentSource {
    std::filesystem::path root;
    std::vector<std::string> luaFiles;   ///< paths below lua/, sorted
    std::vector<ContentBundle> bundles;  ///< sorted by file name
    std::vector<std::string> sceneFiles; ///< paths below scenes/, sorted
    bool hasServerFolder = false;
    std::vector<std::string> warnings;

    const ContentBundle* FindBundle(std::string_view nameOrFile) const;
};

/// The asset kind and name a bundle file stands for, from its file name ("LoginPanel.prefab.json" is
/// the template "LoginPanel"); false for a file type that is no asset.
bool AssetTypeOfFile(const std::string& fileName, engine::AssetKind& kind, std::string& assetName);

/// Reads the layout of a content folder. Throws PackError naming the file at fault.
ContentSource ScanContent(const std::filesystem::path& root);

/// A relative path that may go into files.txt and a zip: safe (engine::IsSafeRelativeName) and free of
/// "|", line breaks and empty or "." segments.
bool IsListablePath(std::string_view path);

} // namespace hall
