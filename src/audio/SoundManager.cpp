/*
 * Plays one-shot sounds, each on a game object made for it and removed after the clip's length.
 * The public Play and PlayAt forms differ in where that object goes, and they all end in Spawn.
 * Start sets the static instance and OnDestroy clears it. ShutSound and OpenSound leave the
 * sources alone and switch the listener's pause for the whole application.
 */
#include "audio/SoundManager.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace hall {

void SoundManager::Awake() {
    // An object with a parent is not marked itself; the mark goes to root objects.
    if (!gameObject()->transform()->Parent())
        engine::DontDestroyOnLoad(gameObject());
}

void SoundManager::Start() {
    instance = this;
}

void SoundManager::OnDestroy() {
    // Another component may have taken over instance in its own Start; destroying the older one
    // must not clear that.
    if (instance == this)
        instance = nullptr;
}

engine::GameObject* SoundManager::DefaultEmitter() const {
    engine::AudioSource* effect = SoundEffect.Get();
    return effect ? effect->gameObject() : nullptr;
}

engine::AudioSource* SoundManager::Spawn(ClipPtr clip, engine::GameObject* emitter, const glm::vec3* point,
                                         float volume, float pitch) {
    if (!clip)
        return nullptr;
    engine::GameObject* object = engine::GameObject::Create("Audio: " + clip->Name());
    // The emitter wins over the point; with neither, the object stays where it was created.
    if (emitter) {
        object->transform()->SetPosition(emitter->transform()->Position());
        object->transform()->SetParent(emitter->transform());
    } else if (point) {
        object->transform()->SetPosition(*point);
    }
    auto* source = object->AddComponent<engine::AudioSource>();
    if (!source)
        return nullptr;
    // Read before the clip is moved into the source, because the pointer is null after the move.
    const float length = clip->Length();
    source->SetClip(std::move(clip));
    source->SetVolume(volume);
    source->SetPitch(pitch);
    source->Play();
    engine::Destroy(object, length);
    return source;
}

engine::AudioSource* SoundManager::Play(ClipPtr clip, engine::GameObject* emitter, float volume,
                                        float pitch) {
    return Spawn(std::move(clip), emitter, nullptr, volume, pitch);
}

engine::AudioSource* SoundManager::Play(ClipPtr clip, float volume, float pitch) {
    return Spawn(std::move(clip), DefaultEmitter(), nullptr, volume, pitch);
}

engine::AudioSource* SoundManager::PlayAt(ClipPtr clip, const glm::vec3& point, float volume, float pitch) {
    return Spawn(std::move(clip), nullptr, &point, volume, pitch);
}

void SoundManager::ShutSound() {
    engine::AudioListener::SetPause(true);
}

void SoundManager::OpenSound() {
    engine::AudioListener::SetPause(false);
}

void RegisterAudioManagerComponents(engine::ComponentRegistry& registry) {
    registry.Register<SoundManager>("SoundManager")
        .Field("BGAudioSource", &SoundManager::BGAudioSource)
        .Field("SoundEffect", &SoundManager::SoundEffect);
}

} // namespace hall
