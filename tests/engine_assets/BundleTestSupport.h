#pragma once
// Bundles for the tests, written with the same writer hallpack uses.

#include "AssetFixtures.h"
#include "engine/assets/AssetOperation.h"
#include "engine/assets/BundleWriter.h"

#include <string>

namespace assettest {

/// A bundle with one asset of every kind.
inline Bytes EveryKindBundle() {
    engine::BundleWriter writer("hall.assetbundle");
    writer.AddAsset("LoginPanel", engine::AssetKind::Prefab, "LoginPanel.prefab.json",
                    ToBytes(R"({"name": "LoginPanel", "children": [{"name": "Title"}]})"));
    writer.AddAsset("logo", engine::AssetKind::Texture2D, "textures/logo.png", MakePng(8, 4));
    writer.AddAsset("photo", engine::AssetKind::Texture2D, "textures/photo.jpg", MakeJpeg(8, 8));
    writer.AddSprite("logoLeft", "textures/logo.png", engine::SpriteLayout{{0, 0, 4, 4}, 0.0f, 1.0f, 50.0f});
    writer.AddAsset("notice", engine::AssetKind::TextAsset, "notice.txt", ToBytes("Welcome\n"));
    writer.AddAsset("click", engine::AssetKind::AudioClip, "click.wav",
                    MakeWav(1, 8000, 16, {0, 1000, -1000}));
    writer.AddAsset("music", engine::AssetKind::AudioClip, "music.ogg", MakeSilentOgg(1, 22050, 5));
    return writer.Finish();
}

/// Runs asynchronous work inline for the test's duration, so frames can be counted.
class InlineDecoding {
public:
    InlineDecoding() : m_previous(engine::GetAssetDecodeMode()) {
        engine::SetAssetDecodeMode(engine::AssetDecodeMode::NextPoll);
    }
    ~InlineDecoding() { engine::SetAssetDecodeMode(m_previous); }

private:
    engine::AssetDecodeMode m_previous;
};

} // namespace assettest
