#pragma once
// Turns the bytes of one bundle entry into the asset object of its kind. Pure data work: safe on a
// background thread.

#include "engine/Object.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Texture2D.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

/// Decodes `bytes` as `produce` (the declared kind or a conversion of it: a sprite over a texture
/// asset, the texture of a sprite asset). `texture`, when given, is the already decoded image of the
/// entry, shared instead of decoding again. Throws AssetError naming the bundle, the entry and the asset.
std::shared_ptr<Object> DecodeAsset(const BundleAssetInfo& info, AssetKind produce,
                                    std::span<const std::uint8_t> bytes, std::string_view bundleName,
                                    std::shared_ptr<Texture2D> texture = nullptr);

/// The kind of object a request for `requested` yields from an asset packed as `declared`, or Any when
/// the request cannot be served (Any is never a produced kind).
AssetKind ProducedKind(AssetKind declared, AssetKind requested);

} // namespace engine
