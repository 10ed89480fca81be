/*
 * Chooses which kind of object a request yields and decodes an entry's bytes into it. ProducedKind
 * settles the kind from the packed and requested ones, and DecodeAsset expects such a settled
 * kind, throwing if it is given Any. Textures and sprites share one path, so an image that is
 * already decoded can back either.
 */
#include "engine/assets/AssetDecoder.h"

#include "engine/Prefab.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"

#include <nlohmann/json.hpp>

namespace engine {

AssetKind ProducedKind(AssetKind declared, AssetKind requested) {
    if (requested == AssetKind::Any || requested == declared)
        return declared;
    if (requested == AssetKind::Sprite && declared == AssetKind::Texture2D)
        return AssetKind::Sprite;
    if (requested == AssetKind::Texture2D && declared == AssetKind::Sprite)
        return AssetKind::Texture2D;
    // Any serves as the refusal, for example when an AudioClip is requested from a Prefab.
    return AssetKind::Any;
}

std::shared_ptr<Object> DecodeAsset(const BundleAssetInfo& info, AssetKind produce,
                                    std::span<const std::uint8_t> bytes, std::string_view bundleName,
                                    std::shared_ptr<Texture2D> texture) {
    const std::string where = BundleContext(bundleName, info.entry) + " (asset '" + info.name + "'): ";
    try {
        switch (produce) {
        case AssetKind::Prefab: {
            nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (doc.is_discarded())
                throw AssetError("the template does not parse as JSON");
            if (!doc.is_object())
                throw AssetError("the template is not a JSON object");
            return std::make_shared<Prefab>(info.name, std::move(doc));
        }
        case AssetKind::Texture2D:
        case AssetKind::Sprite: {
            // A texture passed in replaces decoding, and bytes is then not read.
            if (!texture)
                texture = Texture2D::Decode(bytes, info.name);
            if (produce == AssetKind::Texture2D)
                return texture;
            // An asset packed as a plain texture carries no sprite layout of its own, so the
            // default one is used.
            SpriteLayout layout = info.kind == AssetKind::Sprite ? info.sprite : SpriteLayout{};
            const SpriteRect& r = layout.rect;
            // Touching the edge is allowed: on a 256-wide texture, x 200 with width 56 passes and
            // width 57 throws.
            if (r.x + r.width > static_cast<float>(texture->Width()) ||
                r.y + r.height > static_cast<float>(texture->Height()))
                throw AssetError("the sprite rectangle lies outside its " + std::to_string(texture->Width()) +
                                 " x " + std::to_string(texture->Height()) + " texture");
            return std::make_shared<Sprite>(info.name, std::move(texture), layout);
        }
        case AssetKind::TextAsset:
            return std::make_shared<TextAsset>(info.name,
                                               std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        case AssetKind::AudioClip:
            return AudioClip::Decode(bytes, info.name);
        case AssetKind::AssetBundleManifest: {
            auto manifest = AssetBundleManifest::Parse(bytes, "the manifest");
            // Replaces the fixed name that Build gave the manifest with the asset's name in this
            // bundle.
            manifest->SetName(info.name);
            return manifest;
        }
        case AssetKind::Any:
            break;
        }
        throw AssetError("no asset kind to decode");
    } catch (const AssetError& e) {
        // Only AssetError gets the bundle, entry and asset prefix; other exceptions pass through
        // unchanged.
        throw AssetError(where + e.what());
    }
}

} // namespace engine
