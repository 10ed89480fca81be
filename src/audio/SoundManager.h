#pragma once
// SoundManager: a scene author's component for positional one-shot sounds, found through `instance`.
// Each Play makes an object "Audio: " + clip name at the emitter (as its child) or at a point, plays
// the clip there and destroys the object after the clip's length. 2D output: the place is kept for
// the scene, not heard.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"

#include <glm/vec3.hpp>
#include <memory>

namespace engine {
class ComponentRegistry;
}

namespace hall {

class SoundManager : public engine::Component {
public:
    using ClipPtr = std::shared_ptr<engine::AudioClip>;

    static inline SoundManager* instance = nullptr;

    engine::Handle<engine::AudioSource> BGAudioSource;
    engine::Handle<engine::AudioSource> SoundEffect;

    /// Null emitter: unparented at the origin. Returns the playing source, null for a null clip.
    engine::AudioSource* Play(ClipPtr clip, engine::GameObject* emitter, float volume = 1, float pitch = 1);
    /// The short forms take the "SoundEffect" source's object as the emitter.
    engine::AudioSource* Play(ClipPtr clip, float volume = 1, float pitch = 1);
    engine::AudioSource* PlayAt(ClipPtr clip, const glm::vec3& point, float volume = 1, float pitch = 1);
    engine::GameObject* DefaultEmitter() const;

    /// Pause / resume all audio output of the application.
    static void ShutSound();
    static void OpenSound();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::AudioSource* Spawn(ClipPtr clip, engine::GameObject* emitter, const glm::vec3* point,
                               float volume, float pitch);
};

void RegisterAudioManagerComponents(engine::ComponentRegistry& registry);

} // namespace hall
