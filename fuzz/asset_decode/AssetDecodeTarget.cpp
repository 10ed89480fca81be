// Input: a selector byte, then the bytes of one asset: an image, an audio clip, a scene document or a
// template document (both built into a live engine with the engine's components registered).

#include "FuzzTargets.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneBuilder.h"
#include "engine/SceneManager.h"
#include "engine/animation/RegisterAnimation.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/ui/UiRegistration.h"

#include <nlohmann/json.hpp>

namespace hall::fuzz {
namespace {

// Built on the first call and never deleted, so components are registered once and its destructor
// does not run at exit. Every document input shares this engine, so state left in it would reach
// the next one.
engine::Engine& FuzzEngine() {
    static engine::Engine* engine = [] {
        ::engine::log::SetStderrEnabled(false); // skipped components are logged by the thousand
        auto* made = new engine::Engine();
        engine::RegisterUiComponents(made->Registry());
        engine::RegisterAnimationComponents(made->Registry());
        engine::RegisterPhysicsComponents(made->Registry());
        return made;
    }();
    return *engine;
}

// AssetError is the accepted refusal of bad bytes; any other exception leaves the function.
void DecodeImage(std::span<const std::uint8_t> bytes) {
    try {
        const auto texture = engine::Texture2D::Decode(bytes, "fuzz.png");
        Require(texture->Width() > 0 && texture->Height() > 0, "a decoded image has a size");
        // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass the
        // limit.
        Require(static_cast<std::int64_t>(texture->Width()) * texture->Height() <= engine::kMaxTexturePixels,
                "a decoded image stays within the pixel limit");
        Require(texture->Pixels().size() == static_cast<std::size_t>(texture->Width()) * texture->Height() * 4,
                "RGBA pixels fill the image");
    } catch (const ::engine::AssetError&) {
    }
}

void DecodeAudio(std::span<const std::uint8_t> bytes) {
    try {
        const auto clip = engine::AudioClip::Decode(bytes, "fuzz.wav");
        // Must come before the next check, which would divide by zero if there were no channels.
        Require(clip->Channels() > 0, "a decoded clip has channels");
        Require(clip->Data().size() % clip->Channels() == 0, "whole frames");
    } catch (const ::engine::AssetError&) {
    }
}

void BuildDocument(std::span<const std::uint8_t> bytes, bool scene) {
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value.
    nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
        return;
    }
    engine::Engine& engine = FuzzEngine();
    if (scene) {
        engine.Scenes().LoadSceneFromDocument("Fuzz", std::move(document), "fuzz.json");
    } else if (document.is_object()) {
        // The template becomes the only entry of an "objects" list, so the scene builder can take
        // it. JSON that is not an object builds nothing, but the frames below still run.
        engine::SceneBuilder::BuildScene(engine, engine.Scenes().GetActiveScene(),
                                         nlohmann::json{{"objects", nlohmann::json::array({document})}},
                                         "fuzz.prefab.json");
    }
    engine.RunFrame();
    // Loads an empty scene over the input's objects, then runs a frame, so that one input does not
    // carry over into the next.
    engine.Scenes().LoadSceneFromDocument("Empty", nlohmann::json{{"objects", nlohmann::json::array()}},
                                          "empty.json");
    engine.RunFrame();
}

} // namespace

int AssetDecode(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t selector = in.Byte();
    // The selector is already consumed here. Empty input gives selector 0 and an empty span, which
    // goes to the image decoder.
    const std::span<const std::uint8_t> bytes(in.Here(), in.Left());
    switch (selector % 4) {
    case 0:
        DecodeImage(bytes);
        break;
    case 1:
        DecodeAudio(bytes);
        break;
    default:
        // Selector 6 leaves 2 and builds a scene; 7 leaves 3 and builds a template.
        BuildDocument(bytes, selector % 4 == 2);
        break;
    }
    return 0;
}

} // namespace hall::fuzz
