#pragma once
// The built-in resources of the app folder: files below <engine data path>/Resources/, loaded by
// their path without extension ("ui/logo" finds ui/logo.png). Loads of one path share one object
// while anyone holds it. Main thread only.

#include "engine/Object.h"
#include "engine/assets/AssetKind.h"

#include <memory>
#include <string_view>

namespace engine {

class Resources {
public:
    /// The asset at `path`: images (.png, .jpg, .jpeg) as Texture2D or, when asked, Sprite; texts
    /// (.txt, .json, .bytes, .xml, .csv, .lua) as TextAsset; sounds (.wav, .ogg) as AudioClip;
    /// templates (.prefab, JSON) as Prefab. `kind` Any takes the first file found in that order.
    /// Null when there is none of that kind, the path leaves the folder, or the file cannot be read
    /// (a warning names it).
    static std::shared_ptr<Object> Load(std::string_view path, AssetKind kind = AssetKind::Any);
    /// Forgets the loads nobody holds any more; the number of entries forgotten.
    static int UnloadUnusedAssets();
};

} // namespace engine
