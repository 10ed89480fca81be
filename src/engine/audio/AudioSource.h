#pragma once
// A sound source on a scene object: a clip played (or looped) on one voice of the current mixer, plus
// any number of one-shot voices. Its position moves on with the output (the mixer is the clock), so
// isPlaying() turns false when a clip has run out. 2D only: the object's position is not heard.

#include "engine/Component.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/Mixer.h"

#include <memory>
#include <utility>
#include <vector>

namespace engine {

class AudioSystem;

class AudioSource : public Component {
public:
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    /// A new clip stops what the source plays on its main voice.
    void SetClip(std::shared_ptr<AudioClip> clip);

    float volume() const { return m_volume; }
    void SetVolume(float volume);
    float pitch() const { return m_pitch; }
    void SetPitch(float pitch);
    bool loop() const { return m_loop; }
    void SetLoop(bool loop);
    bool mute() const { return m_mute; }
    void SetMute(bool mute);
    /// 0 (most important) to 256; a full mixer lets the least important voice go.
    int priority() const { return m_priority; }
    void SetPriority(int priority);

    /// Starts the clip from its beginning (or from time()'s value set while stopped).
    void Play();
    void Pause();
    void UnPause();
    /// Stops the main voice and every one-shot.
    void Stop();
    /// Plays `clip` once on a voice of its own at volume() * volumeScale; leaves the main voice alone.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
    /// The main voice or a one-shot is sounding (not paused, not run out).
    bool isPlaying() const;

    /// Play position of the main voice in seconds / in clip frames.
    float time() const;
    void SetTime(float seconds);
    int timeSamples() const;

    /// Stops whatever plays this clip on any source (before the clip goes away).
    static int StopEverywhere(const AudioClip* clip);

    // Scene-data fields (registry).
    bool playOnAwake = false;

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    VoiceParams Params(float scale) const;
    void Sync();
    void PruneOneShots() const;
    Mixer* LiveMixer() const;

    std::shared_ptr<AudioClip> m_clip;
    float m_volume = 1;
    float m_pitch = 1;
    bool m_loop = false;
    bool m_mute = false;
    int m_priority = 128;
    bool m_paused = false;
    double m_startFrame = 0;

    std::weak_ptr<AudioSystem> m_system; // where the voices below live
    VoiceId m_voice = 0;
    mutable std::vector<std::pair<VoiceId, float>> m_oneShots; // voice, volume scale
};

/// The ear of the scene, and the application-wide pause and volume of all audio.
class AudioListener : public Component {
public:
    /// Pauses (true) or resumes every voice of the current output.
    static void SetPause(bool paused);
    static bool Pause();
    static void SetVolume(float volume);
    static float Volume();
};

/// Loads a clip of the built-in resources: `path` without extension below <data path>/Resources/,
/// as .wav or .ogg. Null (with a warning) when there is none or the path is refused.
std::shared_ptr<AudioClip> LoadBuiltinAudioClip(std::string_view path);
/// The single-asset unload for clips: every voice playing it stops first, so no mix reads freed audio.
void UnloadAudioClip(const std::shared_ptr<AudioClip>& clip);

class ComponentRegistry;
/// AudioSource (clip-less fields) and AudioListener for scene files.
void RegisterAudioComponents(ComponentRegistry& registry);

} // namespace engine
