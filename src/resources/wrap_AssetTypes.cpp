// Script registration of the asset classes that loads hand to scripts (module "Engine"). Assets travel
// as shared objects: a script holding one keeps it alive after its bundle is unloaded.

#include "binding/Class.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "resources/ResourceScript.h"

#include <span>
#include <string>
#include <string_view>

namespace hall {

namespace {

constexpr const char* kModule = "Engine";

std::string ObjectName(const engine::Object& self) {
    return self.Name();
}
void SetObjectName(engine::Object& self, std::string name) {
    self.SetName(std::move(name));
}

std::string BundleHash(const engine::AssetBundleManifest& self, std::string_view name) {
    return self.GetAssetBundleHash(name).ToString();
}

using ObjectB = binding::ClassBuilder<engine::Object>;
const binding::Member kObjectMembers[] = {
    ObjectB::Property<&ObjectName, &SetObjectName>("name"),
};

using TextureB = binding::ClassBuilder<engine::Texture2D>;
const binding::Member kTextureMembers[] = {
    TextureB::ReadOnly<&engine::Texture2D::Width>("width"),
    TextureB::ReadOnly<&engine::Texture2D::Height>("height"),
};

using SpriteB = binding::ClassBuilder<engine::Sprite>;
const binding::Member kSpriteMembers[] = {
    SpriteB::ReadOnly<&engine::Sprite::Texture>("texture"),
    SpriteB::ReadOnly<&engine::Sprite::PixelsPerUnit>("pixelsPerUnit"),
};

using TextB = binding::ClassBuilder<engine::TextAsset>;
const binding::Member kTextMembers[] = {
    TextB::ReadOnly<&engine::TextAsset::Text>("text"),
    TextB::ReadOnly<&engine::TextAsset::Bytes>("bytes"),
};

using AudioB = binding::ClassBuilder<engine::AudioClip>;
const binding::Member kAudioMembers[] = {
    AudioB::ReadOnly<&engine::AudioClip::Length>("length"),
    AudioB::ReadOnly<&engine::AudioClip::Channels>("channels"),
    AudioB::ReadOnly<&engine::AudioClip::Frequency>("frequency"),
    AudioB::ReadOnly<&engine::AudioClip::Samples>("samples"),
};

using ManifestB = binding::ClassBuilder<engine::AssetBundleManifest>;
const binding::Member kManifestMembers[] = {
    ManifestB::Method<&engine::AssetBundleManifest::GetAllAssetBundles>("GetAllAssetBundles"),
    ManifestB::Method<&engine::AssetBundleManifest::GetAllDependencies>("GetAllDependencies"),
    ManifestB::Method<&engine::AssetBundleManifest::GetDirectDependencies>("GetDirectDependencies"),
    ManifestB::Method<&BundleHash>("GetAssetBundleHash"),
};

template <class T>
bool Registered(const binding::State& state) {
    return state.FindClass(binding::TypeId<T>()) != nullptr;
}

template <class T, class Base = void>
void RegisterIfMissing(binding::State& state, const char* name, std::span<const binding::Member> members) {
    if (!Registered<T>(state))
        state.Register(binding::ClassBuilder<T>::template Describe<Base>(kModule, name, members));
}

} // namespace

void OpenAssetTypes(binding::State& state) {
    RegisterIfMissing<engine::Object>(state, "Object", kObjectMembers);
    RegisterIfMissing<engine::Prefab, engine::Object>(state, "Prefab", {});
    RegisterIfMissing<engine::Texture2D, engine::Object>(state, "Texture2D", kTextureMembers);
    RegisterIfMissing<engine::Sprite, engine::Object>(state, "Sprite", kSpriteMembers);
    RegisterIfMissing<engine::TextAsset, engine::Object>(state, "TextAsset", kTextMembers);
    RegisterIfMissing<engine::AudioClip, engine::Object>(state, "AudioClip", kAudioMembers);
    RegisterIfMissing<engine::AssetBundleManifest, engine::Object>(state, "AssetBundleManifest",
                                                                   kManifestMembers);
}

} // namespace hall
