#pragma once
// The kinds of asset a bundle holds, their names in bundle.json, and the error every asset reader throws.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// A bundle or asset that cannot be read; the message names the bundle and, where known, the entry.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a bundle asset decodes to. `Any` is a request for whatever kind the asset was packed as.
enum class AssetKind { Prefab, Texture2D, Sprite, TextAsset, AudioClip, AssetBundleManifest, Any };

/// The kind's name as written in bundle.json ("Prefab", "Texture2D", ...; "Any" for Any).
std::string_view AssetKindName(AssetKind kind);

/// The kind named `name` in bundle.json; nullopt for an unknown name and for "Any" (never packed).
std::optional<AssetKind> ParseAssetKind(std::string_view name);

/// "bundle 'NAME'" or "bundle 'NAME', entry 'ENTRY'": the prefix of every asset error message.
std::string BundleContext(std::string_view bundleName, std::string_view entry = {});

} // namespace engine
