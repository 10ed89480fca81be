#pragma once
// MusicManager ("MusicManager" on the manager host object): the background music on the manager's own
// source, effects on objects of their own or on the shared "soundAudio" source, the process-wide
// volumes and switches, the player's two stored switches, and a clip cache by resource path. Changes
// of the effective volumes go to the games' observer hub (SubjectBase). Main thread only.

#include "core/AudioQuality.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"

#include <map>
#include <memory>
#include <string>

namespace hall {

class MusicManager : public Manager, public IAudioQuality {
public:
    using ClipPtr = std::shared_ptr<engine::AudioClip>;

    // Process-wide settings, script-visible; setting one directly sends no notice.
    static inline float soundVolume = 1.0f;
    static inline float musicVolume = 0.8f;
    static inline float gameQuality = 2.0f;
    static inline bool isPlaySV = true;
    static inline bool isPlayMV = true;
    /// Back to the defaults above (tests).
    static void ResetSettings();

    void SetValue(float sv, float mv);
    void SetPlaySM(bool sv, bool mv);
    static float GetgameQuality() { return gameQuality; }
    /// NetworkManager.SetGameQuality's part for the audio manager.
    void SetGameQuality(int level) override { gameQuality = static_cast<float>(level); }
    static float GetSoundVolume() { return soundVolume; }
    static float GetMusicVolume() { return musicVolume; }
    static bool GetIsPlaySV() { return isPlaySV; }
    static bool GetIsPlayMV() { return isPlayMV; }
    /// Whether the music of the registered music manager plays; false without one.
    bool isPlaying();

    /// The stored switches (AppPrefix + "BackSound" / "SoundEffect"): on only when exactly 1.
    static bool CanPlayBackSound();
    static bool CanPlaySoundEffect();

    ClipPtr LoadAudioClip(const std::string& path);
    /// Stops whatever plays a cached clip, then empties the cache.
    void UnLoadAudioClip();
    /// Keeps an existing entry; a null clip is not added.
    void Add(const std::string& key, ClipPtr value);
    ClipPtr Get(const std::string& key) const;
    const std::map<std::string, ClipPtr>& Sounds() const { return sounds; }

    void PlayBacksound(const std::string& name, bool canPlay);
    void PlayAssetBackground(ClipPtr clip, bool canPlay);
    /// One effect on an object "Audio: " + path of its own, destroyed after the clip's length.
    void Play(const std::string& path);
    /// One effect on the shared effect source at volume scale 0.5.
    void Play(const std::string& path, float pitch);
    void PlayAssetAudio(ClipPtr clip);
    void PlayAssetAudioLoop(ClipPtr clip);
    void SetPitch(float pitch);
    void MusicPause(bool pas);

    /// The music source (made on demand) and the shared effect source (null once destroyed).
    engine::AudioSource* MusicSource();
    engine::AudioSource* EffectSource() const { return soundAudio.Get(); }

protected:
    void Awake() override;

private:
    void Notice();
    void StopMusic();
    /// The music branch of PlayBacksound/PlayAssetBackground once the clip is known.
    void StartMusic(ClipPtr clip);
    /// An effect object "Audio: " + name playing `clip` once (or looping); null when effects are off.
    engine::GameObject* MakeEffect(const std::string& name, ClipPtr clip, bool loop);

    engine::Handle<engine::AudioSource> audio;
    engine::Handle<engine::AudioSource> soundAudio;
    std::map<std::string, ClipPtr> sounds;
};

} // namespace hall
